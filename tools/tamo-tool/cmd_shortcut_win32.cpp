/*
 * Writes a Start-menu style shortcut that carries an application identity, using COM on the
 * calling thread. COM is set up after the options are checked and released as soon as the shortcut
 * call is over.
 */
#include <windows.h>

#include <objbase.h>

#include <iostream>

#include "args.hpp"
#include "commands.hpp"
#include "platform/win32/win32_shortcut.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::tool {

// The installer's Start-menu shortcut: NSIS cannot stamp the application
// identity on a shortcut, so it runs this from its temporary folder.
int cmd_shortcut(const Argv& argv) {
    constexpr const char* kUsage = "tamo-tool shortcut --link FILE.lnk --target PROGRAM --app-id ID";
    auto args = parse_args(argv, {"link", "target", "app-id"});
    if (!args) return usage_error(args.error().message, kUsage);
    const auto link = args->get("link");
    const auto target = args->get("target");
    const auto app_id = args->get("app-id");
    // A stray positional argument is refused with the same message as a missing option.
    if (!link || !target || !app_id || !args->positional.empty()) {
        return usage_error("--link, --target and --app-id are needed", kUsage);
    }

    // A thread whose COM is already set up gives S_FALSE, which passes this test and still needs
    // its own CoUninitialize.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) {
        std::cerr << "tamo-tool shortcut: COM is not available\n";
        return 1;
    }
    using platform::win32::widen;
    const auto written = platform::win32::write_shortcut(widen(*link), widen(*target), widen(*app_id));
    // Runs before the result is looked at, so success and failure both balance the call above.
    CoUninitialize();
    if (!written) {
        std::cerr << "tamo-tool shortcut: " << written.error().message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tamo::tool

/*
 * Answers the questions about the tool's own process on a system with /proc, and supplies the
 * shortcut command's refusal there.
 */
#include <filesystem>
#include <iostream>
#include <system_error>

#include "commands.hpp"
#include "tool_os.hpp"

namespace tamo::tool {

std::string executable_folder() {
    std::error_code ec;
    // The link names the running binary, however it was started; when it cannot be read, the
    // folder is empty.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.parent_path().string();
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    // argc may be 0, and then argv + 1 would lie past argv + argc.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// Shortcuts carrying an application identity are a Windows matter.
int cmd_shortcut(const Argv& /*argv*/) {
    std::cerr << "tamo-tool shortcut: only on Windows\n";
    return 2;
}

}  // namespace tamo::tool

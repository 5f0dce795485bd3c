#pragma once
// Scheme registration on Linux: a desktop entry
// <data home>/applications/<identifier>.desktop that handles the scheme's
// addresses (MimeType=x-scheme-handler/<scheme>;) and starts the program
// with the address as its one argument (Exec="<program>" %u).
//
// The user's entry shadows one of the same name in the system folders
// ($XDG_DATA_DIRS), so is_registered asks the first that exists, as
// desktops do; register and unregister touch the user's entry only (the
// system's belongs to the package manager).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "deeplink/scheme_registration.hpp"

namespace tamo::platform::gtk {

// "\"<program>\" %u".
std::string handler_exec(std::string_view program_path);

// "x-scheme-handler/" and the scheme in lower case.
std::string scheme_mime_type(std::string_view scheme);

// The whole file, handling every type in `mime_types`.
std::string handler_file(std::string_view product_name, std::string_view program_path,
                         const std::vector<std::string>& mime_types);

// True when `text` is a desktop entry, not hidden, whose Exec is exactly
// handler_exec(program_path) and whose MimeType lists `mime_type`.
bool handler_file_handles(std::string_view text, std::string_view program_path, std::string_view mime_type);

// Runs a helper tool of the desktop (argv[0] looked up on PATH) and waits
// for it; a missing tool or a failing one is ignored.
void run_desktop_tool(const std::vector<std::string>& argv);

class DesktopSchemeHandler final : public deeplink::SchemeRegistrar {
public:
    using RunTool = std::function<void(const std::vector<std::string>& argv)>;

    // `data_home` and `data_dirs` as resolved (xdg_dirs.hpp). After a change
    // `run_tool` refreshes the desktop's handler cache
    // (update-desktop-database) and, on register, makes this entry the
    // scheme's default handler (xdg-mime).
    DesktopSchemeHandler(std::filesystem::path data_home, std::vector<std::filesystem::path> data_dirs,
                         std::string identifier, std::string product_name, std::string program_path,
                         RunTool run_tool = run_desktop_tool);

    // Adds the scheme to the entry (other types it handles stay).
    Status register_scheme(std::string_view scheme) override;
    // Takes the scheme out of the entry; an entry left with nothing to
    // handle is removed. No entry: nothing to do.
    Status unregister_scheme(std::string_view scheme) override;
    Result<bool> is_registered(std::string_view scheme) override;

    std::filesystem::path user_file() const;

private:
    std::filesystem::path data_home_;
    std::vector<std::filesystem::path> data_dirs_;
    std::string file_name_;
    std::string product_;
    std::string program_;
    RunTool run_tool_;
};

}  // namespace tamo::platform::gtk

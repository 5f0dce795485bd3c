#include "platform/gtk/gtk_desktop_scheme_handler.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/gtk/gtk_desktop_entry.hpp"
#include "platform/gtk/gtk_small_files.hpp"

extern char** environ;

namespace tamo::platform::gtk {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_type(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool valid_scheme(std::string_view s) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (s.empty() || !alpha(s.front())) return false;
    return std::ranges::all_of(
        s, [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

std::vector<std::string> mime_types_of(std::string_view text) {
    const auto keys = read_group(text);
    if (!keys) return {};
    const auto it = keys->find("MimeType");
    return it == keys->end() ? std::vector<std::string>{} : split_list(it->second);
}

}  // namespace

std::string handler_exec(std::string_view program_path) {
    return quote_exec_arg(program_path) + " %u";
}

std::string scheme_mime_type(std::string_view scheme) {
    std::string type = "x-scheme-handler/";
    for (const char c : scheme) type += lower(c);
    return type;
}

std::string handler_file(std::string_view product_name, std::string_view program_path,
                         const std::vector<std::string>& mime_types) {
    return render_group(kDesktopEntryGroup, {
                                                {"Type", "Application"},
                                                {"Name", escape_value(product_name)},
                                                {"Exec", escape_value(handler_exec(program_path))},
                                                {"Terminal", "false"},
                                                // Launchers then give each start an activation
                                                // token, which brings the running window forward.
                                                {"StartupNotify", "true"},
                                                {"MimeType", join_list(mime_types)},
                                            });
}

bool handler_file_handles(std::string_view text, std::string_view program_path, std::string_view mime_type) {
    const auto keys = read_group(text);
    if (!keys) return false;
    if (const auto hidden = keys->find("Hidden");
        hidden != keys->end() && parse_bool(hidden->second) == true) {
        return false;
    }
    const auto exec = keys->find("Exec");
    if (exec == keys->end() || unescape_value(exec->second) != handler_exec(program_path)) return false;
    return std::ranges::any_of(mime_types_of(text),
                               [&](const std::string& t) { return same_type(t, mime_type); });
}

void run_desktop_tool(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return;
    for (const int fd : {0, 1, 2}) {
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;  // not installed: the entry itself is what counts
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

DesktopSchemeHandler::DesktopSchemeHandler(std::filesystem::path data_home,
                                           std::vector<std::filesystem::path> data_dirs,
                                           std::string identifier, std::string product_name,
                                           std::string program_path, RunTool run_tool)
    : data_home_(std::move(data_home)),
      data_dirs_(std::move(data_dirs)),
      file_name_(std::move(identifier) + ".desktop"),
      product_(std::move(product_name)),
      program_(std::move(program_path)),
      run_tool_(std::move(run_tool)) {}

std::filesystem::path DesktopSchemeHandler::user_file() const {
    return data_home_ / "applications" / file_name_;
}

Status DesktopSchemeHandler::register_scheme(std::string_view scheme) {
    if (!valid_scheme(scheme)) return fail("invalid scheme: \"" + std::string(scheme) + "\"");
    const std::string type = scheme_mime_type(scheme);
    const auto path = user_file();
    auto existing = read_small_file(path);
    if (!existing) return std::unexpected(existing.error());

    std::vector<std::string> types = *existing ? mime_types_of(**existing) : std::vector<std::string>{};
    if (std::ranges::none_of(types, [&](const std::string& t) { return same_type(t, type); }))
        types.push_back(type);
    if (auto made = make_dirs(path.parent_path()); !made) return made;
    if (auto written = write_file_atomically(path, handler_file(product_, program_, types)); !written)
        return written;

    if (run_tool_) {
        run_tool_({"update-desktop-database", path.parent_path().string()});
        run_tool_({"xdg-mime", "default", file_name_, type});
    }
    return {};
}

Status DesktopSchemeHandler::unregister_scheme(std::string_view scheme) {
    if (!valid_scheme(scheme)) return {};
    const std::string type = scheme_mime_type(scheme);
    const auto path = user_file();
    auto existing = read_small_file(path);
    if (!existing) return std::unexpected(existing.error());
    if (!*existing) return {};

    std::vector<std::string> types = mime_types_of(**existing);
    std::erase_if(types, [&](const std::string& t) { return same_type(t, type); });
    const Status changed = types.empty()
                               ? remove_file(path)
                               : write_file_atomically(path, handler_file(product_, program_, types));
    if (!changed) return changed;
    if (run_tool_) run_tool_({"update-desktop-database", path.parent_path().string()});
    return {};
}

Result<bool> DesktopSchemeHandler::is_registered(std::string_view scheme) {
    if (!valid_scheme(scheme)) return false;
    std::vector<std::filesystem::path> roots{data_home_};
    roots.insert(roots.end(), data_dirs_.begin(), data_dirs_.end());
    for (const auto& root : roots) {
        auto text = read_small_file(root / "applications" / file_name_);
        if (!text) return std::unexpected(text.error());
        if (!*text) continue;
        return handler_file_handles(**text, program_, scheme_mime_type(scheme));
    }
    return false;
}

}  // namespace tamo::platform::gtk

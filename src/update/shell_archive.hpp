#pragma once
// Linux packages: a self-extracting shell archive (the `.run` installer made
// by makeself) that replaces the per-user installation and starts the shell
// again. What is decided here is portable; the backend only starts the
// program it is given.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/check.hpp"
#include "update/settings.hpp"

namespace tamo::update {

// A shell that the distribution's package manager installed (under /usr)
// belongs to that package manager: replacing its files behind its back would
// leave its database wrong, and the files are not the user's to write.
inline constexpr char kInstalledByPackageManager[] =
    "Tamo was installed by the system's package manager; update it with the package manager";

// Whether the running executable (its real path, links resolved) lies under
// /usr/.
bool installed_by_package_manager(std::string_view executable_path);

// Whether the release names its package for Linux (its `platforms` key is
// "linux-..."; a release with one package for every system counts when this
// build is the Linux one) and the bytes are a shell script ("#!"), as a
// makeself archive is. Anything else is not a package this system installs.
bool is_shell_archive(const AvailableUpdate& update, std::span<const std::uint8_t> package);

// The file the archive is written to in the temporary folder:
// "Tamo-1.8.0-installer.run".
std::string shell_archive_name(const AvailableUpdate& update);

// The folder, inside the update's own folder, that the archive unpacks
// itself into.
inline constexpr char kShellArchiveUnpackFolder[] = "setup";

// The installer's argument vector, started without a shell in between:
//   path --quiet --nox11 --target unpack -- [--quiet] --update [[--relaunch] --args args...]
// The first switches are makeself's own (no progress output, no terminal
// window, where to unpack); after "--" come the installer's. Left to
// itself, makeself unpacks into a new folder of a guessable name under the
// shared temporary folder, which another user can make first and so stop
// the update after the shell has ended; the update's own folder is the
// user's alone (0700). "quiet" mode asks the
// installer for silence too; "passive" and "basicUi" let it report. The
// relaunch follows the Windows installer's /R and /ARGS: with the relaunch
// switch on, --relaunch except in "basicUi", then --args. Everything after --args is the shell's own
// arguments, which the installer passes on untouched.
std::vector<std::string> shell_archive_argv(const std::string& path, const std::string& unpack_folder,
                                            InstallMode mode, bool relaunch,
                                            const std::vector<std::string>& process_args);

}  // namespace tamo::update

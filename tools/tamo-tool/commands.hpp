#pragma once
// tamo-tool's subcommands. Each lives in its own cmd_*.cpp and is listed in
// main.cpp's table. Every subcommand returns the process exit status; 2 means
// bad usage.
#include <string>
#include <vector>

namespace tamo::tool {

using Argv = std::vector<std::string>;  // arguments after the subcommand name

int cmd_url(const Argv& argv);
int cmd_acl(const Argv& argv);
int cmd_deeplink(const Argv& argv);
int cmd_handover_decode(const Argv& argv);
int cmd_toast(const Argv& argv);
int cmd_verify(const Argv& argv);
int cmd_check(const Argv& argv);
int cmd_fetch_update(const Argv& argv);
int cmd_installer_params(const Argv& argv);
// Windows only; elsewhere it says so and fails.
int cmd_shortcut(const Argv& argv);

}  // namespace tamo::tool

// The shell module's entry, which the launcher (main.cpp) calls when no
// running instance took this start's hand-over.
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.hpp"

// Runs the whole shell; does not return (shell_main).
extern "C" __attribute__((visibility("default"))) int tamo_shell_main(int argc, char** argv);

int tamo_shell_main(int argc, char** argv) {
    return tamo::platform::gtk::shell_main(std::vector<std::string>(argv, argv + argc));
}

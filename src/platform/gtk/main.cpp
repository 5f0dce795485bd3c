// The shell's process entry on Linux.
#include <string>
#include <vector>

#include "platform/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
    return tamo::platform::gtk::shell_main(std::vector<std::string>(argv, argv + argc));
}

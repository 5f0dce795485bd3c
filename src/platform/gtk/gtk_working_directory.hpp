#pragma once
// The current folder as a start hands it over.
#include <string>

namespace tamo::platform::gtk {

// Empty when the current folder cannot be read or is not valid text.
std::string working_directory();

}  // namespace tamo::platform::gtk

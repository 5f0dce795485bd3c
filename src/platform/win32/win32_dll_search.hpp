#pragma once
// Where this process takes a library from when it is asked for by name only.
#include "base/result.hpp"

namespace tamo::platform::win32 {

// From now on a library named without a folder comes only from the system
// folder or the program's own folder: never from the current folder (which
// a link or a download may have chosen for us) or a folder on PATH, where a
// planted copy would run inside this process. Libraries loaded by full path
// (the runtime's client library) and what they need from their own folder
// are unaffected. Call first thing in the process, before anything loads a
// library on demand.
Status restrict_dll_search();

}  // namespace tamo::platform::win32

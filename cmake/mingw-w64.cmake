# Cross toolchain for the win32 target: Debian's mingw-w64, posix thread model
# (the win32 thread model lacks std::mutex and std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAMO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static runtime: the shell must start on a machine without mingw's DLLs.
# --allow-multiple-definition: GCC 12's libstdc++.a defines
# std::type_info::operator== out of line, and in C++23 the header's inline
# copy lands in unoptimised objects too (GCC bug 110572, fixed in GCC 14);
# both copies are the same function.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")

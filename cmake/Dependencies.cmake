# Every dependency comes from Debian packages (installed by ./test); nothing is
# downloaded by the build.

# nlohmann-json is header-only. On win32 we must not add /usr/include to the
# include path (its headers clash with mingw's), so it is reached through a
# folder in the build tree that holds only it.
set(TAMO_JSON_INCLUDE "${CMAKE_BINARY_DIR}/json-include")
if(NOT EXISTS "/usr/include/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (./test does)")
endif()
file(MAKE_DIRECTORY "${TAMO_JSON_INCLUDE}")
file(CREATE_LINK "/usr/include/nlohmann" "${TAMO_JSON_INCLUDE}/nlohmann" SYMBOLIC)
add_library(tamo_json INTERFACE)
target_include_directories(tamo_json SYSTEM INTERFACE "${TAMO_JSON_INCLUDE}")

if(TAMO_BACKEND STREQUAL "gtk")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
endif()

if(TAMO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

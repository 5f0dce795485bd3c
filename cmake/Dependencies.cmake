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
  if(TAMO_BACKEND STREQUAL "win32")
    # Debian ships GoogleTest for Linux only, plus its sources (libgtest-dev):
    # the Windows test programs build it from there with the cross compiler.
    set(TAMO_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for the win32 build")
    if(NOT EXISTS "${TAMO_GTEST_SOURCE}/CMakeLists.txt")
      message(FATAL_ERROR "GoogleTest sources not found in ${TAMO_GTEST_SOURCE}: install libgtest-dev (./test does)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${TAMO_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(TAMO_BACKEND STREQUAL "win32")
  # Everything links statically: an import library found here would make the
  # programs need a DLL that Windows does not have.
  set(CMAKE_FIND_LIBRARY_SUFFIXES ".a")
  # Where scripts/cross-deps.sh installs the libraries it cross-builds.
  if(NOT "$ENV{TAMO_CROSS_CACHE}" STREQUAL "")
    set(_tamo_cache "$ENV{TAMO_CROSS_CACHE}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_tamo_cache "$ENV{XDG_CACHE_HOME}/tamo-cross")
  else()
    set(_tamo_cache "$ENV{HOME}/.cache/tamo-cross")
  endif()
  set(TAMO_CROSS_PREFIX "${_tamo_cache}/x86_64-w64-mingw32" CACHE PATH
      "Prefix of the libraries cross-built by scripts/cross-deps.sh")
  # Microsoft's WebView2 SDK as scripts/webview2-sdk.sh restores it (NuGet
  # package Microsoft.Web.WebView2, pinned and checked by hash): the official
  # WebView2.h that our own declarations are tested against, and the x64
  # WebView2Loader.dll that ships beside tamo.exe. Never part of the sources.
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/webview2-sdk.sh" --dir
                  OUTPUT_VARIABLE _tamo_sdk_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TAMO_WEBVIEW2_SDK "${_tamo_sdk_dir}" CACHE PATH
      "Microsoft.Web.WebView2 as restored by scripts/webview2-sdk.sh")
  set(TAMO_WEBVIEW2_HEADER "${TAMO_WEBVIEW2_SDK}/build/native/include/WebView2.h")
  set(TAMO_WEBVIEW2_LOADER "${TAMO_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
  set(TAMO_WEBVIEW2_LICENSE "${TAMO_WEBVIEW2_SDK}/LICENSE.txt")
  foreach(_f TAMO_WEBVIEW2_HEADER TAMO_WEBVIEW2_LOADER TAMO_WEBVIEW2_LICENSE)
    if(NOT EXISTS "${${_f}}")
      message(FATAL_ERROR "the win32 build needs Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2): "
                          "${${_f}} is missing; run scripts/webview2-sdk.sh (./test does) or set TAMO_WEBVIEW2_SDK")
    endif()
  endforeach()
  # Test programs run under Wine, inside scripts/wine-env.sh.
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh")
  endif()
endif()

# Update pipeline: libsodium (minisign signatures: Ed25519, BLAKE2b), libzip
# (zip packages), and on gtk libcurl (the update HTTP client). Debian ships
# libsodium and libzip for Linux only; the win32 build takes them from
# TAMO_CROSS_PREFIX (scripts/cross-deps.sh) or the mingw root. Every build
# has the update pipeline: without them configuring stops.
if(TAMO_BACKEND STREQUAL "gtk")
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  add_library(tamo::sodium ALIAS PkgConfig::SODIUM)
  add_library(tamo::zip ALIAS PkgConfig::LIBZIP)
  if(NOT TAMO_FUZZ)
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
    add_library(tamo::curl ALIAS PkgConfig::CURL)
  endif()
else()
  # The cross-built prefix of scripts/cross-deps.sh first (outside the find
  # root), then the mingw root itself.
  if(TAMO_CROSS_PREFIX)
    set(_tamo_cross HINTS "${TAMO_CROSS_PREFIX}" NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
    find_path(TAMO_SODIUM_INCLUDE sodium.h ${_tamo_cross} PATH_SUFFIXES include)
    find_library(TAMO_SODIUM_LIBRARY NAMES sodium libsodium ${_tamo_cross} PATH_SUFFIXES lib)
    find_path(TAMO_ZIP_INCLUDE zip.h ${_tamo_cross} PATH_SUFFIXES include)
    find_library(TAMO_ZIP_LIBRARY NAMES zip libzip ${_tamo_cross} PATH_SUFFIXES lib)
  endif()
  find_path(TAMO_SODIUM_INCLUDE sodium.h)
  find_library(TAMO_SODIUM_LIBRARY NAMES sodium libsodium)
  find_path(TAMO_ZIP_INCLUDE zip.h)
  find_library(TAMO_ZIP_LIBRARY NAMES zip libzip)
  find_library(TAMO_ZLIB_LIBRARY NAMES z zlib)
  if(NOT (TAMO_SODIUM_INCLUDE AND TAMO_SODIUM_LIBRARY AND TAMO_ZIP_INCLUDE AND TAMO_ZIP_LIBRARY AND TAMO_ZLIB_LIBRARY))
    message(FATAL_ERROR "the win32 backend needs libsodium and libzip for mingw-w64: run scripts/cross-deps.sh "
                        "(./test does) or set TAMO_CROSS_PREFIX")
  endif()
  add_library(tamo::sodium INTERFACE IMPORTED)
  target_include_directories(tamo::sodium INTERFACE "${TAMO_SODIUM_INCLUDE}")
  target_link_libraries(tamo::sodium INTERFACE "${TAMO_SODIUM_LIBRARY}")
  target_compile_definitions(tamo::sodium INTERFACE SODIUM_STATIC)
  add_library(tamo::zip INTERFACE IMPORTED)
  target_include_directories(tamo::zip INTERFACE "${TAMO_ZIP_INCLUDE}")
  target_link_libraries(tamo::zip INTERFACE "${TAMO_ZIP_LIBRARY}" "${TAMO_ZLIB_LIBRARY}" bcrypt)
  target_compile_definitions(tamo::zip INTERFACE ZIP_STATIC)
endif()

# Linux services of the gtk backend: notifications through libnotify; GIO
# (GDBus) also serves the notification tests' stand-in server.
if(TAMO_BACKEND STREQUAL "gtk")
  pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  find_package(Threads REQUIRED)
endif()

# The gtk backend's window, web view and tray: GTK 3, WebKitGTK 4.1 (2.40 or
# later for the custom scheme's method, headers and body, and
# evaluate_javascript) and Ayatana AppIndicator.
if(TAMO_BACKEND STREQUAL "gtk" AND NOT TAMO_FUZZ)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
endif()

# tamo_win32_resources(<target> [VERSION <version>]): gives a Windows
# executable the product icon (icon resource 1), the application manifest
# (src/platform/win32/tamo.manifest: common controls 6, per-monitor DPI
# awareness, Windows 10/11, runs as invoker) and a version resource naming
# the product and VERSION (default the configured version; give the one the
# target's built-in configuration has). The icon is made from assets/tamo.png
# at build time.
#
# The resources are compiled with windres into an object file of the target's
# own, so that any directory can call this without the RC language enabled
# above it.
include_guard(GLOBAL)

function(tamo_win32_resources target)
  cmake_parse_arguments(R "" "VERSION" "" ${ARGN})
  if(NOT CMAKE_RC_COMPILER)
    message(FATAL_ERROR "tamo_win32_resources: no resource compiler (use cmake/mingw-w64.cmake)")
  endif()
  if(NOT R_VERSION)
    set(R_VERSION "${TAMO_CFG_VERSION}")
  endif()
  if(NOT R_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)")
    message(FATAL_ERROR "tamo_win32_resources: VERSION must be a semantic version, not '${R_VERSION}'")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(sources "${PROJECT_SOURCE_DIR}/src/platform/win32")
  set(png "${PROJECT_SOURCE_DIR}/assets/tamo.png")
  set(to_ico "${PROJECT_SOURCE_DIR}/src/assets/png_to_ico.py")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  # The version resource's numbers and texts, for tamo.rc (windres would
  # pass quoted -D values through a shell, so they go in a header).
  file(CONFIGURE OUTPUT "${out}/tamo_version.h" CONTENT [[
#define TAMO_RC_VERSION_NUMBERS @CMAKE_MATCH_1@,@CMAKE_MATCH_2@,@CMAKE_MATCH_3@,0
#define TAMO_RC_VERSION_TEXT "@R_VERSION@"
#define TAMO_RC_PRODUCT "@TAMO_CFG_PRODUCT_NAME@"
#define TAMO_RC_COMPANY "@TAMO_CFG_AUTHORS@"
]] @ONLY)
  add_custom_command(
    OUTPUT "${out}/tamo.ico"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out}"
    COMMAND "${Python3_EXECUTABLE}" "${to_ico}" "${png}" "${out}/tamo.ico"
    DEPENDS "${png}" "${to_ico}"
    COMMENT "Making the icon of ${target}"
    VERBATIM)
  # windres looks for the files tamo.rc names in its include folders: the
  # generated icon first, then the manifest beside tamo.rc.
  add_custom_command(
    OUTPUT "${out}/resources.o"
    COMMAND "${CMAKE_RC_COMPILER}" --input-format=rc --output-format=coff
            --include-dir "${out}" --include-dir "${sources}"
            --input "${sources}/tamo.rc" --output "${out}/resources.o"
    DEPENDS "${sources}/tamo.rc" "${sources}/tamo.manifest" "${out}/tamo.ico" "${out}/tamo_version.h"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set_source_files_properties("${out}/resources.o" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${out}/resources.o")
endfunction()

# tamo_win32_resources(<target>): gives a Windows executable the product icon
# (icon resource 1) and the application manifest (src/platform/win32/
# tamo.manifest: common controls 6, per-monitor DPI awareness, Windows 10/11,
# runs as invoker). The icon is made from assets/tamo.png at build time.
#
# The resources are compiled with windres into an object file of the target's
# own, so that any directory can call this without the RC language enabled
# above it.
include_guard(GLOBAL)

function(tamo_win32_resources target)
  if(NOT CMAKE_RC_COMPILER)
    message(FATAL_ERROR "tamo_win32_resources: no resource compiler (use cmake/mingw-w64.cmake)")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(sources "${PROJECT_SOURCE_DIR}/src/platform/win32")
  set(png "${PROJECT_SOURCE_DIR}/assets/tamo.png")
  set(to_ico "${PROJECT_SOURCE_DIR}/src/assets/png_to_ico.py")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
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
    DEPENDS "${sources}/tamo.rc" "${sources}/tamo.manifest" "${out}/tamo.ico"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set_source_files_properties("${out}/resources.o" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${out}/resources.o")
endfunction()

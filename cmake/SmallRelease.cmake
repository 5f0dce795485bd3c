# Size flags for the programs we ship (TAMO_SMALL_RELEASE, which only the
# release presets turn on). The Windows shell carries libstdc++ and the
# cross-built libraries statically, and every object we compile is kept
# whole by default; these flags cut it down without changing what it does.
#
#   -Os                     the shell waits on the user, the network and the
#                           web engine; its own code is never the hot spot,
#                           so -O3's inlining and unrolling only cost bytes.
#   -ffunction-sections,    one section per function and per object, so that
#   -fdata-sections         the linker can drop those nothing reaches ...
#   --gc-sections           ... which it does here: unused helpers of our
#                           libraries and of the static runtime.
#   -s                      the shipped file needs no symbol table (the
#                           packaging strips it anyway).
#
# Not chosen: LTO (GCC 12's mingw LTO with a static libstdc++ and
# --allow-multiple-definition is fragile, and it needs a slow serial link);
# --icf, which ld.bfd lacks.
#
# Only the Release configuration: the debug, CI and test builds (./test and
# its cache) compile exactly as before.
option(TAMO_SMALL_RELEASE "Optimise the Release build for size (release presets)" OFF)

if(TAMO_SMALL_RELEASE)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-O[0-9s]( |$)" " " flags "${CMAKE_${lang}_FLAGS_RELEASE}")
    set(CMAKE_${lang}_FLAGS_RELEASE "-Os ${flags}")
  endforeach()
  add_compile_options("$<$<CONFIG:Release>:-ffunction-sections;-fdata-sections>")
  add_link_options("$<$<CONFIG:Release>:LINKER:--gc-sections;-s>")
endif()

# The same sources and toolchain give the same bytes, whichever folder they
# are built in and whenever (tests/package/reproducible_test.py checks it):
#
#   -ffile-prefix-map      the source and build folders become "." and
#                          "build" in everything the compiler writes: __FILE__
#                          in assertions, debug information. The build folder
#                          is named last, so that it wins over the source
#                          folder that usually holds it.
#   --no-insert-timestamp  mingw's ld would write the link time into the PE
#                          header.
#
# TAMO_SOURCE_DATE_EPOCH is the one time the packages carry (file times,
# changelog and packaging dates): SOURCE_DATE_EPOCH when set, else the last
# commit's time, read when the build is configured and written to
# <build>/source-date-epoch for tests/package/reproducible_test.py.
include_guard(GLOBAL)

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
if(MINGW)
  add_link_options("LINKER:--no-insert-timestamp")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(TAMO_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(TAMO_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE TAMO_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT TAMO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    string(TIMESTAMP TAMO_SOURCE_DATE_EPOCH "%s" UTC)
    message(STATUS "No git history and no SOURCE_DATE_EPOCH: the packages carry today's date "
                   "and are not reproducible")
  endif()
endif()
if(NOT TAMO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${TAMO_SOURCE_DATE_EPOCH}'")
endif()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/source-date-epoch" CONTENT "${TAMO_SOURCE_DATE_EPOCH}\n")

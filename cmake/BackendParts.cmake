# What the portable layers declare and each backend defines its own way. No
# portable target links a definition, so none of them depends on a backend;
# every program links its backend's through tamo_link_backend_parts(<program>).
#
#   IDNA (base/idna.hpp): libidn2 on gtk, tamo_idna_libidn2; the OS
#   (IdnToAscii) on win32, tamo_idna_win32.
#   The fatal stop (framework/fatal.hpp): std::_Exit on gtk,
#   tamo_fatal_portable; the system's fast-fail on win32, tamo_fatal_win32,
#   which the Windows death tests see as status 0xC0000409.
#
# The parts are object libraries: their objects go into each program whole,
# so they resolve the calls of the libraries that declare them wherever those
# sit on the link line.
if(TAMO_BACKEND STREQUAL "win32")
  set(TAMO_BACKEND_PARTS tamo_idna_win32 tamo_fatal_win32)
else()
  set(TAMO_BACKEND_PARTS tamo_idna_libidn2 tamo_fatal_portable)
endif()

function(tamo_link_backend_parts program)
  target_link_libraries(${program} PRIVATE ${TAMO_BACKEND_PARTS})
endfunction()

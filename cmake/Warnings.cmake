# Warnings for every target of ours: tamo_warnings(<target>).
function(tamo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
  if(TAMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

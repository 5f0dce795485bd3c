# The fuzz build (TAMO_FUZZ): every object of ours carries AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage; the fuzz programs in
# tests/fuzz add libFuzzer's main. Any sanitizer report stops the program, so
# a finding fails its test.
if(NOT TAMO_FUZZ)
  return()
endif()

add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# libstdc++ 12 offers std::expected (base/result.hpp) only to compilers that
# announce conditionally trivial special members through __cpp_concepts
# 202002L. Clang has them from 16 on but announces 201907L until a later
# release, so the header would hide the type; clang 14 lacks them altogether
# and cannot build this code.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "the fuzz build needs clang 16 or later (clang-16 in scripts/debian-packages.txt), "
                      "not ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-std=c++2b")
check_cxx_source_compiles("#include <expected>\nint main() { std::expected<int, int> e = 1; return *e - 1; }"
                          TAMO_HAVE_EXPECTED)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT TAMO_HAVE_EXPECTED)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-U__cpp_concepts>"
                      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-D__cpp_concepts=202002L>")
endif()

# SPDX-License-Identifier: MIT
# zelk_warnings(<target>): the project's own code builds with warnings on, as errors.
function(zelk_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wcast-qual -Wformat=2
                                             -Wundef -Werror)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast
                                               -Wnon-virtual-dtor>)
    endif()
  endif()
endfunction()

# zelk_core_options(<target>): the core's own language restrictions: no exceptions, no RTTI.
# The core is position-independent code for the shared library, where GCC by default lets a
# preloaded library replace any exported function: it would then neither inline one exported
# function into another (zelk_isready into zelk_get_count) nor call it directly, but through
# the PLT. zelk does not support replacing its functions piecemeal.
function(zelk_core_options target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# The simulator's limits as providers/simulator/simulator_limits.h states them, read into CMake
# variables of the same names (ZELK_SIM_MAX_BOARDS, ...), for the files the build writes from
# templates: zelk-sim's help and its manual page. The header stays their one statement.
set(limits_header ${PROJECT_SOURCE_DIR}/providers/simulator/simulator_limits.h)
file(STRINGS ${limits_header} limit_lines REGEX "^#define ZELK_SIM_[A-Z_]+ [0-9]+u?$")
foreach(line IN LISTS limit_lines)
  string(REGEX REPLACE "^#define (ZELK_SIM_[A-Z_]+) ([0-9]+)u?$" "\\1" name "${line}")
  string(REGEX REPLACE "^#define (ZELK_SIM_[A-Z_]+) ([0-9]+)u?$" "\\2" value "${line}")
  set(${name} ${value})
endforeach()
foreach(limit ZELK_SIM_MAX_BOARDS ZELK_SIM_DEFAULT_BOARDS)
  if(NOT DEFINED ${limit})
    message(FATAL_ERROR "${limits_header} states no ${limit} as #define ${limit} NUMBER")
  endif()
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${limits_header})

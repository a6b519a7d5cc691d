# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, checks what landed there, then builds the example from
# outside the source tree twice, once through find_package(zelk) and once through pkg-config,
# and runs both builds: on the installed provider of real boards (where the build has one) and,
# through the installed zelk-sim, on the simulated boards.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DLAYOUT=... -DGENERATOR=...
#         -DC_COMPILER=... -DPKG_CONFIG=... -DBOARDS=n -P install_and_consume.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable BUILD_DIR SOURCE_DIR WORK_DIR LAYOUT GENERATOR C_COMPILER PKG_CONFIG BOARDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

# --- the simulator is a component of its own
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/simulator-only
    --component simulator)
file(GLOB_RECURSE simulator_files LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/simulator-only
     ${WORK_DIR}/simulator-only/*)
if(NOT simulator_files MATCHES "PlxApi" OR simulator_files MATCHES "libzelk|zelk\\.h|zelk\\.pc")
  message(FATAL_ERROR "the simulator component installed: ${simulator_files}")
endif()

# --- everything
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
include(${LAYOUT}) # ZELK_LIBDIR, ZELK_SONAME_FILES, ZELK_TOOL_FILES, ZELK_LAUNCHER, ...
foreach(file include/zelk.h ${ZELK_LIBDIR}/pkgconfig/zelk.pc ${ZELK_LAUNCHER}
        ${ZELK_SIMULATOR_DIR}/libPlxApi.so.1
        ${ZELK_LIBDIR}/cmake/zelk/zelkConfig.cmake
        ${ZELK_LIBDIR}/cmake/zelk/zelkConfigVersion.cmake ${ZELK_SONAME_FILES} ${ZELK_TOOL_FILES})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
set(library_dir ${prefix}/${ZELK_LIBDIR})

# The development link and the SONAME link lead to the versioned file.
list(GET ZELK_SONAME_FILES -1 real_file)
foreach(link IN LISTS ZELK_SONAME_FILES)
  file(REAL_PATH ${prefix}/${link} target)
  if(NOT target STREQUAL "${prefix}/${real_file}")
    message(FATAL_ERROR "${link} leads to ${target}, not to ${real_file}")
  endif()
endforeach()

# The examples run as a user's program would, on a simulated bus of BOARDS boards, started
# by the installed zelk-sim (the last arguments of check_example are further variables of its
# environment).
set(on_simulator ${CMAKE_COMMAND} -E env --unset=ZELK_SIM_CONFIG --unset=ZELK_SIM_BOARDS)
set(launcher ${prefix}/${ZELK_LAUNCHER} --boards ${BOARDS})

function(check_example program)
  execute_process(COMMAND ${on_simulator} ${ARGN} ${launcher} ${program} 1 2
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message(STATUS "${program}:\n${output}${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} answered ${result}")
  endif()
  if(NOT output MATCHES "^${BOARDS} boards found\n")
    message(FATAL_ERROR "${program} did not find the ${BOARDS} simulated boards")
  endif()
  string(REGEX MATCHALL "board 1 channel 2: count [0-9]+\n" counts "${output}")
  list(LENGTH counts delivered)
  if(NOT delivered EQUAL 3)
    message(FATAL_ERROR "${program} delivered ${delivered} counts, not 3")
  endif()
endfunction()

# --- the installed tool finds the library of its own prefix, and that library its provider:
# the one of real boards beside it (none here), or the simulator under zelk-sim
if(ZELK_TOOL_FILES)
  execute_process(COMMAND ${on_simulator} ${launcher} ${prefix}/${ZELK_TOOL_FILES} boards
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output MATCHES "(^|\n)${BOARDS} boards\n$")
    message(FATAL_ERROR "the installed tool under zelk-sim answered ${result}: ${output}")
  endif()
  if(ZELK_REAL_PROVIDER)
    execute_process(COMMAND ${on_simulator} ZELK_SYSFS_ROOT=${WORK_DIR}/no-pci-devices
                            ${prefix}/${ZELK_TOOL_FILES} boards
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 1 OR NOT output MATCHES "(^|\n)0 boards\n")
      message(FATAL_ERROR "the installed tool on the real boards' provider answered ${result}: "
                          "${output}")
    endif()
  endif()
endif()

# --- the Python package: a prefix that no Python searches gets the PYTHONPATH to use, printed by
# the install, and with it the installed package finds the library of its own prefix
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component python)
if(NOT output MATCHES "zelk: the Python package is in ([^,]+), where ([^ ]+) does not look: use it with PYTHONPATH=([^\n]+)\n")
  message(FATAL_ERROR "the install of the Python package named no PYTHONPATH:\n${output}")
endif()
set(python_dir ${CMAKE_MATCH_1})
set(python ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_3 STREQUAL python_dir OR NOT EXISTS ${python_dir}/zelk/__init__.py)
  message(FATAL_ERROR "PYTHONPATH=${CMAKE_MATCH_3} is not where the package went:\n${output}")
endif()
execute_process(COMMAND ${on_simulator} ${launcher} ${CMAKE_COMMAND} -E env --unset=ZELK_LIBRARY
                        PYTHONPATH=${CMAKE_MATCH_3} ${python} -c
                        "import zelk; print(zelk.boards(), 'boards,', zelk.library_path())"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output STREQUAL "${BOARDS} boards, ${library_dir}/libzelk.so.1\n")
  message(FATAL_ERROR "the installed package under PYTHONPATH answered ${result}: ${output}${errors}")
endif()

# --- find_package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/find_package -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/find_package)
# CMake records where the imported library lies, so the program runs as built.
check_example(${WORK_DIR}/find_package/list_and_count)

# --- pkg-config
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${library_dir}/pkgconfig PKG_CONFIG_LIBDIR=
    ${PKG_CONFIG} --cflags --libs zelk)
separate_arguments(flags UNIX_COMMAND "${output}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
run(${C_COMPILER} -std=c99 -Wall -Werror ${SOURCE_DIR}/examples/list_and_count.c ${flags}
    -o ${WORK_DIR}/pkg-config/list_and_count)
# Built by hand against a prefix the system loader does not search, as pkg-config users do.
check_example(${WORK_DIR}/pkg-config/list_and_count LD_LIBRARY_PATH=${library_dir})

# SPDX-License-Identifier: MIT
# Run by `cmake --install` after the Python package (component python): when the Python of the
# prefix (PREFIX/bin/python3, else the python3 on PATH) does not search the folder the package
# went to, says so, with the PYTHONPATH that makes `import zelk` work. A staged install
# (DESTDIR, as the Debian packages are made) is for another machine, and gets no note.
# ZELK_PYTHON_DIR is set by the install code before this script runs.
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(package_dir "${ZELK_PYTHON_DIR}")
if(NOT IS_ABSOLUTE "${package_dir}")
  set(package_dir "${CMAKE_INSTALL_PREFIX}/${package_dir}")
endif()
find_program(zelk_prefix_python python3 PATHS "${CMAKE_INSTALL_PREFIX}/bin" NO_DEFAULT_PATH)
if(NOT zelk_prefix_python)
  find_program(zelk_prefix_python python3)
endif()
if(NOT zelk_prefix_python)
  message(STATUS "zelk: the Python package is in ${package_dir}; no python3 was found to use "
                 "it: give that Python PYTHONPATH=${package_dir}")
  return()
endif()
# Without the caller's PYTHONPATH, which would hide whether the folder is searched by itself.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH ${zelk_prefix_python} -c
          "import os, sys; sys.exit(0 if os.path.realpath(sys.argv[1]) in map(os.path.realpath, sys.path) else 1)"
          "${package_dir}"
  RESULT_VARIABLE searched OUTPUT_QUIET ERROR_QUIET)
if(NOT searched EQUAL 0)
  message(STATUS "zelk: the Python package is in ${package_dir}, where ${zelk_prefix_python} "
                 "does not look: use it with PYTHONPATH=${package_dir}")
endif()

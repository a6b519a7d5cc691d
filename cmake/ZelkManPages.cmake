# SPDX-License-Identifier: MIT
# The manual pages zelk(1) and zelk-sim(1), made at build time by help2man from the programs'
# own --help, so the help text is their one source. cmake/man/*.h2m add only what --help leaves
# out (environment, exit status, see also). Without help2man, or when the build's programs
# cannot run here (cross builds), there are no manual pages.
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT TARGET zelk_tool OR NOT ZELK_SIM_BUILD_LAUNCHER)
  return()
endif()
find_program(ZELK_HELP2MAN help2man)
if(NOT ZELK_HELP2MAN)
  message(STATUS "help2man not found: no manual pages (Debian package help2man)")
  return()
endif()

set(man_dir ${PROJECT_BINARY_DIR}/man)
set(man_sources ${PROJECT_SOURCE_DIR}/cmake/man)
set(man_pages)

# zelk --help runs the tool, and so loads the library, which discovers boards: on the
# simulator, whatever the build tree's default provider, so the page never depends on the bus.
add_custom_command(OUTPUT ${man_dir}/zelk.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${ZELK_HELP2MAN} --no-info --section=1 --source=zelk
          "--version-string=zelk ${PROJECT_VERSION}"
          "--name=drive PCI 9050 counter boards from the command line"
          --include=${man_sources}/zelk.h2m --output=${man_dir}/zelk.1
          "${ZELK_SIM_BUILD_LAUNCHER} $<TARGET_FILE:zelk_tool>"
  DEPENDS zelk_tool PlxApi ${man_sources}/zelk.h2m ${ZELK_SIM_BUILD_LAUNCHER}
  COMMENT "Manual page zelk(1)"
  VERBATIM)
list(APPEND man_pages ${man_dir}/zelk.1)

# Its environment section names the simulator's limits, which the build writes in from
# simulator_limits.h (cmake/ZelkSimulatorLimits.cmake).
configure_file(${man_sources}/zelk-sim.h2m ${PROJECT_BINARY_DIR}/man-sources/zelk-sim.h2m @ONLY)
add_custom_command(OUTPUT ${man_dir}/zelk-sim.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${ZELK_HELP2MAN} --no-info --section=1 --source=zelk
          "--name=run a program on simulated PCI counter boards"
          --include=${PROJECT_BINARY_DIR}/man-sources/zelk-sim.h2m --output=${man_dir}/zelk-sim.1
          ${ZELK_SIM_BUILD_LAUNCHER}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/zelk-sim.in ${PROJECT_BINARY_DIR}/man-sources/zelk-sim.h2m
  COMMENT "Manual page zelk-sim(1)"
  VERBATIM)
list(APPEND man_pages ${man_dir}/zelk-sim.1)

if(ZELK_DEBIAN_PACKAGES)
  # Debian installs manual pages compressed, with no name or time stamp in the gzip header.
  set(installed_pages)
  foreach(page IN LISTS man_pages)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND gzip -9nkf ${page}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND installed_pages ${page}.gz)
  endforeach()
else()
  set(installed_pages ${man_pages})
endif()
add_custom_target(zelk_man_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

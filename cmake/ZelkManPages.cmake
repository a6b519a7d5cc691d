# SPDX-License-Identifier: MIT
# The manual pages, made at build time by help2man from the programs' own --help, so the help
# text is their one source: zelk(1) and one page per command (zelk-boards(1), zelk-read(1),
# zelk-watch(1), zelk-serve(1), zelk-doctor(1)), each with its options and the exit status
# table that every --help ends with (cmake/man/exit-status.cmake makes it the page's EXIT
# STATUS), and zelk-sim(1). cmake/man/*.h2m add only what --help leaves out (environment,
# files, see also). Without help2man, or when the build's programs cannot run here (cross
# builds), there are no manual pages.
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

# The tool runs under the build's zelk-sim, so the pages never depend on the bus of this machine
# (--help loads the library, which discovers boards).
set(tool_command "${ZELK_SIM_BUILD_LAUNCHER} $<TARGET_FILE:zelk_tool>")

# zelk_tool_man_page(PAGE HELP_OPTION NAME INCLUDE): PAGE.1 from `zelk HELP_OPTION`.
function(zelk_tool_man_page page help_option name include)
  add_custom_command(OUTPUT ${man_dir}/${page}.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${ZELK_HELP2MAN} --no-info --section=1 --source=zelk
            "--version-string=${page} ${PROJECT_VERSION}" "--name=${name}"
            "--help-option=${help_option}" --include=${man_sources}/${include}
            --output=${man_dir}/${page}.1 "${tool_command}"
    COMMAND ${CMAKE_COMMAND} -D PAGE=${man_dir}/${page}.1 -P ${man_sources}/exit-status.cmake
    DEPENDS zelk_tool PlxApi ${man_sources}/${include} ${man_sources}/exit-status.cmake
            ${ZELK_SIM_BUILD_LAUNCHER}
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  set(man_pages ${man_pages} ${man_dir}/${page}.1 PARENT_SCOPE)
endfunction()

zelk_tool_man_page(zelk --help "drive PCI 9050 counter boards from the command line" zelk.h2m)
zelk_tool_man_page(zelk-boards "boards --help"
                   "list the counter boards zelk finds, and those it cannot open"
                   zelk-command.h2m)
zelk_tool_man_page(zelk-read "read --help" "count one gate of one channel" zelk-command.h2m)
zelk_tool_man_page(zelk-watch "watch --help"
                   "count channels without pause, with each gate and rate" zelk-watch.h2m)
zelk_tool_man_page(zelk-serve "serve --help"
                   "serve the channels' counts over HTTP, for Prometheus and a browser"
                   zelk-serve.h2m)
zelk_tool_man_page(zelk-doctor "doctor --help"
                   "explain what zelk sees on the PCI bus and why a board is not found"
                   zelk-command.h2m)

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

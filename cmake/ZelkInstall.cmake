# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, by component:
#   runtime      libzelk.so.N.M.P and its SONAME link (bin/zelk.dll on Windows, with the zip's
#                LICENSE.txt and README.txt); on Linux the sysfs provider libPlxApi.so.1 beside
#                it, the system's provider for real boards, and the udev rule that lets the
#                group zelk use the boards
#   development  zelk.h, the libzelk.so link, the CMake package (zelk::zelk) and zelk.pc; on
#                Windows the import libraries libzelk.dll.a (MinGW) and zelk.lib (MSVC) and the
#                module definition zelk.def
#   tool         the zelk command-line tool, the zelk-sim launcher and their manual pages
#   simulator    the simulated SDK library libPlxApi.so.1, in a folder of its own
#                (lib/zelk/simulator) that only zelk-sim puts on the loader's path; on Windows
#                PlxApi.dll in simulator/, never in bin/
#   python       the Python package zelk
# A Windows install is the tree of the Windows zip, file for file (scripts/package makes the zip
# from it). Included by the top-level CMakeLists.txt once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
set(ZELK_SIMULATOR_DIR ${CMAKE_INSTALL_LIBDIR}/zelk/simulator)
set(ZELK_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
  "Where the udev rule is installed, relative to the prefix or absolute")
set(ZELK_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python package is installed, relative to the prefix or absolute")
option(ZELK_DEBIAN_PACKAGES "Install the files Debian packages need besides the product's own \
(copyright and changelog per package, compressed manual pages); set by scripts/package" OFF)

include(ZelkRunpath)

# Installed binaries find the libraries of the same prefix wherever that prefix lies: libzelk
# its SDK provider beside it, the tool libzelk in the library folder. A prefix whose library
# folder the loader searches anyway (/usr) gets no RUNPATH: the system's own search applies.
set(ZELK_LIBRARY_RPATH "")
set(ZELK_PROGRAM_RPATH "")
if(UNIX AND NOT APPLE)
  list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" system_libdir)
  if(system_libdir EQUAL -1)
    file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set(ZELK_LIBRARY_RPATH "$ORIGIN")
    set(ZELK_PROGRAM_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

install(TARGETS zelk EXPORT zelkTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(UNIX AND NOT APPLE)
  zelk_runpath(zelk FOLDERS ${ZELK_PROVIDER_FOLDER} INSTALLED "${ZELK_LIBRARY_RPATH}"
               DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/zelk.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
  # Visual Studio links zelk.lib; zelk.def is the export table it was made from.
  install(FILES ${ZELK_MSVC_IMPORT_LIBRARY} ${ZELK_DEF_FILE}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows/README.txt DESTINATION . COMPONENT runtime)
endif()

# The system's provider: real boards through Linux's PCI files. Nothing links it by name, so it
# comes without a development link.
if(TARGET zelk_sysfs_plxapi)
  install(TARGETS zelk_sysfs_plxapi
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
  install(FILES ${PROJECT_SOURCE_DIR}/providers/sysfs/70-zelk-counter-boards.rules
    DESTINATION ${ZELK_UDEV_RULES_DIR} COMPONENT runtime)
endif()

# The simulator has an export set of its own, so that the package works with or without it.
# On Linux it lives in a private folder, out of the loader's way. Windows loads the PlxApi.dll
# beside the program before any other, so in bin/, beside zelk.exe, the simulator would answer
# every program installed there with counts that look real: it gets simulator/ to itself, with
# its import library, and a user copies it beside a program (README.txt says how).
if(TARGET PlxApi)
  if(WIN32)
    install(TARGETS PlxApi EXPORT zelkSimulatorTargets
      RUNTIME DESTINATION simulator COMPONENT simulator
      ARCHIVE DESTINATION simulator COMPONENT simulator)
  else()
    install(TARGETS PlxApi EXPORT zelkSimulatorTargets
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator
      LIBRARY DESTINATION ${ZELK_SIMULATOR_DIR} COMPONENT simulator
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator)
  endif()
  install(EXPORT zelkSimulatorTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR}
    COMPONENT simulator)
endif()

if(TARGET zelk_tool)
  install(TARGETS zelk_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  if(UNIX AND NOT APPLE)
    get_target_property(library_folder zelk BINARY_DIR)
    zelk_runpath(zelk_tool FOLDERS ${library_folder} INSTALLED "${ZELK_PROGRAM_RPATH}"
                 DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  endif()
endif()

# zelk-sim for the prefix, pointing at lib/zelk/simulator (cmake/ZelkSimLauncher.cmake wrote
# the build tree's).
if(ZELK_SIM_BUILD_LAUNCHER)
  file(RELATIVE_PATH ZELK_SIM_FROM_LAUNCHER /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${ZELK_SIMULATOR_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/scripts/zelk-sim.in
                 ${PROJECT_BINARY_DIR}/package/zelk-sim @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/package/zelk-sim
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

include(ZelkManPages)

if(NOT WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zelk DESTINATION ${ZELK_PYTHON_DIR}
    COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
    PATTERN "__pycache__" EXCLUDE)
  install(CODE "set(ZELK_PYTHON_DIR \"${ZELK_PYTHON_DIR}\")" COMPONENT python)
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/python-path-note.cmake COMPONENT python)
endif()

install(EXPORT zelkTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/zelkConfig.cmake INSTALL_DESTINATION ${ZELK_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/zelkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/zelkConfig.cmake
              ${PROJECT_BINARY_DIR}/package/zelkConfigVersion.cmake
  DESTINATION ${ZELK_PACKAGE_DIR} COMPONENT development)

file(RELATIVE_PATH ZELK_PC_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZELK_PC_PREFIX_FROM_PCFILEDIR "${ZELK_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelk.pc.in ${PROJECT_BINARY_DIR}/package/zelk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/zelk.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(ZELK_DEBIAN_PACKAGES)
  include(ZelkDebian)
endif()

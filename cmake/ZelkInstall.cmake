# What `cmake --install` puts where, by component:
#   runtime      libzelk.so.N.M.P and its SONAME link (zelk.dll on Windows)
#   development  zelk.h, the libzelk.so link, the CMake package (zelk::zelk) and zelk.pc
#   tool         the zelk command-line tool
#   simulator    the simulated SDK library PlxApi, so programs run without a board
# Included by the top-level CMakeLists.txt once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)

# Installed binaries find the libraries of the same prefix wherever that prefix lies: libzelk
# its SDK provider beside it, the tool libzelk in the library folder.
if(UNIX AND NOT APPLE)
  file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set(ZELK_LIBRARY_RPATH "$ORIGIN")
  set(ZELK_PROGRAM_RPATH "$ORIGIN/${bin_to_lib}")
endif()

set_target_properties(zelk PROPERTIES INSTALL_RPATH "${ZELK_LIBRARY_RPATH}")
install(TARGETS zelk EXPORT zelkTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zelk.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The simulator has an export set of its own, so that the package works with or without it.
if(TARGET PlxApi)
  install(TARGETS PlxApi EXPORT zelkSimulatorTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator)
  install(EXPORT zelkSimulatorTargets NAMESPACE zelk:: DESTINATION ${ZELK_PACKAGE_DIR}
    COMPONENT simulator)
endif()

if(TARGET zelk_tool)
  set_target_properties(zelk_tool PROPERTIES INSTALL_RPATH "${ZELK_PROGRAM_RPATH}")
  install(TARGETS zelk_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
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

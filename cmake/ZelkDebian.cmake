# SPDX-License-Identifier: MIT
# Debian packages of the install components, made by CPack (`bash scripts/package` configures
# a build with ZELK_DEBIAN_PACKAGES=ON and runs `cpack -G DEB`):
#   libzelk1        runtime: libzelk.so.1, the sysfs provider libPlxApi.so.1, the udev rule
#   libzelk-dev     development: zelk.h, libzelk.so, the CMake package, zelk.pc
#   zelk-tools      tool: zelk, zelk-sim and their manual pages
#   zelk-simulator  simulator: the simulated bus as libPlxApi.so.1 in lib/zelk/simulator
#   python3-zelk    python: the Python package, which loads the installed libzelk.so.1
# Every package carries /usr/share/doc/<package>/copyright (LICENSE's text) and changelog.gz.
set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VENDOR "the zelk developers")
set(CPACK_PACKAGE_CONTACT "the zelk developers <zelk@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below starts with its own synopsis line. CPack puts the summary in
# front of it unless the summary is CPack's default one, which it then leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps looks up libzelk.so.1 and libPlxApi.so.1 in the build tree; the dependencies on
# libzelk1 are written out below, as those libraries belong to no installed package yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src
    ${PROJECT_BINARY_DIR}/providers/sysfs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development tool simulator python)

set(exact "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzelk1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/libzelk1/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/libzelk1/postrm
  ${CMAKE_CURRENT_LIST_DIR}/debian/libzelk1/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "access to PCI 9050 counter boards
zelk gives programs access to up to eight PCI counter boards, each with four
24-bit counter channels behind a PCI 9050 bridge, through a small C interface.

This package holds the shared library and its provider of the bridge SDK
operations, libPlxApi.so.1, which drives the real boards through Linux's PCI
files, and a udev rule that lets the group zelk use the boards.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzelk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzelk1 ${exact}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "access to PCI 9050 counter boards (development files)
zelk gives programs access to up to eight PCI counter boards, each with four
24-bit counter channels behind a PCI 9050 bridge, through a small C interface.

This package holds the header zelk.h, the development link, a CMake package
(find_package(zelk), target zelk::zelk) and the pkg-config file zelk.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME zelk-tools)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libzelk1 ${exact}")
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "zelk-simulator ${exact}")
# /etc/default/zelk-serve, the service's settings, stays as the administrator left it.
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/zelk-tools/conffiles)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line tools for PCI 9050 counter boards
zelk gives programs access to up to eight PCI counter boards, each with four
24-bit counter channels behind a PCI 9050 bridge.

This package holds the zelk tool, which lists the boards, reads and watches
their channels, serves their counts over HTTP (zelk serve, for Prometheus and a
browser, also as the service zelk-serve) and explains what it finds on the
bus, and zelk-sim, which runs any program on simulated boards (from the package
zelk-simulator).")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME zelk-simulator)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION "simulated PCI 9050 counter boards for zelk
zelk gives programs access to up to eight PCI counter boards, each with four
24-bit counter channels behind a PCI 9050 bridge.

This package holds a simulated PCI bus with counter boards, built as a
provider of the bridge SDK operations in a private folder. Programs use it
only when started through zelk-sim, so they run without a board.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zelk)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libzelk1 ${exact}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "PCI 9050 counter boards from Python
zelk gives programs access to up to eight PCI counter boards, each with four
24-bit counter channels behind a PCI 9050 bridge.

This package holds the Python module zelk, which calls the installed
libzelk.so.1 through ctypes.")

# /usr/share/doc/<package>/copyright and changelog.gz for each package, from LICENSE and the
# version. SOURCE_DATE_EPOCH, which scripts/package sets from the last commit, dates the
# changelog entry.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(ZELK_COPYRIGHT "${CMAKE_MATCH_1}")
# The license's paragraphs after the copyright line, indented, empty lines as " .".
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" license_body "${license_text}")
string(REGEX REPLACE "\n+$" "" license_body "${license_body}")
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
set(ZELK_LICENSE_BODY " ${license_body}")
string(TIMESTAMP ZELK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(doc_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${doc_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9nkf ${doc_dir}/changelog
  DEPENDS ${doc_dir}/changelog
  VERBATIM)
add_custom_target(zelk_debian_docs ALL DEPENDS ${doc_dir}/changelog.gz)

foreach(component runtime development tool simulator python)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)

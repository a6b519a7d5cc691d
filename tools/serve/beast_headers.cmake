# SPDX-License-Identifier: MIT
# zelk_beast_headers(<variable>): sets <variable> to the target that puts Boost's headers (Beast
# and Asio, header-only) on a target's include path, or to "" when there are none: Debian's
# libboost-dev natively, and the same headers for a MinGW cross build, where Asio speaks Winsock.
# Shared by tools/serve and tests/serve, which is configured first.
function(zelk_beast_headers variable)
  if(TARGET Boost::headers)
    set(${variable} Boost::headers PARENT_SCOPE)
    return()
  endif()
  if(TARGET zelk_boost_headers)
    set(${variable} zelk_boost_headers PARENT_SCOPE)
    return()
  endif()
  find_package(Boost 1.70 CONFIG QUIET)
  if(Boost_FOUND)
    # Found in this folder's scope: made visible to every folder.
    set_target_properties(Boost::headers PROPERTIES IMPORTED_GLOBAL TRUE)
    set(${variable} Boost::headers PARENT_SCOPE)
    return()
  endif()
  # Cross-compiling finds no packages of the build machine; Boost's headers serve any target.
  # Only Boost's own folder goes on the include path, through a link to it.
  find_path(ZELK_BOOST_DIR boost/beast.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZELK_BOOST_DIR)
    set(${variable} "" PARENT_SCOPE)
    return()
  endif()
  set(headers ${PROJECT_BINARY_DIR}/boost-headers)
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${ZELK_BOOST_DIR}/boost ${headers}/boost SYMBOLIC)
  add_library(zelk_boost_headers INTERFACE)
  target_include_directories(zelk_boost_headers SYSTEM INTERFACE ${headers})
  set(${variable} zelk_boost_headers PARENT_SCOPE)
endfunction()

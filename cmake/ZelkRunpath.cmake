# SPDX-License-Identifier: MIT
# Run paths of the installed ELF binaries, in the build tree and in the install tree.
#
# CMake's own way links a binary that is installed with the build tree's folders and rewrites
# that string in place at install. To keep the linker from sharing the string's tail with a
# symbol name (which the rewrite would then overwrite too), it ends the build tree's string
# with a ':': an empty entry, which the loader reads as the current folder, so that a program
# of the build tree started elsewhere would load a libPlxApi.so.1 or libzelk.so.1 lying there.
#
# zelk_runpath gives such a binary a run path written here instead: CMake links it as it is
# (BUILD_WITH_INSTALL_RPATH), and the install writes the install tree's in its place. The
# build tree's ends in "/." (the same folder; a tail no symbol name has), repeated until the
# string has room for the install tree's.
#
#   zelk_runpath(<target> FOLDERS <absolute folder>... INSTALLED <run path or empty>
#                DESTINATION <install folder> COMPONENT <component>)
#
# Call it after the target's install(TARGETS), whose rule copies the file the rewrite changes.
function(zelk_runpath target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INSTALLED;DESTINATION;COMPONENT" "FOLDERS")
  if(NOT arg_FOLDERS)
    # Nothing to find in the build tree: the binary's own folder holds the room.
    get_target_property(arg_FOLDERS ${target} BINARY_DIR)
  endif()
  foreach(folder IN LISTS arg_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
      message(FATAL_ERROR "zelk_runpath(${target}): ${folder} is not an absolute folder")
    endif()
  endforeach()
  list(JOIN arg_FOLDERS ":" built)
  string(APPEND built "/.")
  string(LENGTH "${arg_INSTALLED}" wanted)
  string(LENGTH "${built}" have)
  while(have LESS wanted)
    string(APPEND built "/.")
    string(LENGTH "${built}" have)
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${built}")

  if(IS_ABSOLUTE "${arg_DESTINATION}")
    set(file "\$ENV{DESTDIR}${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endif()
  if(arg_INSTALLED STREQUAL "")
    install(CODE "file(RPATH_REMOVE FILE \"${file}\")" COMPONENT ${arg_COMPONENT})
  else()
    install(CODE "file(RPATH_SET FILE \"${file}\" NEW_RPATH \"${arg_INSTALLED}\")"
            COMPONENT ${arg_COMPONENT})
  endif()
endfunction()

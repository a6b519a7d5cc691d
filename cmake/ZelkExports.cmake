# SPDX-License-Identifier: MIT
# zelk's exports, from one list: src/platform/exports.list. Included by the top-level
# CMakeLists.txt, this file checks the list against the functions include/zelk.h declares and
# gives zelk_export_file, with which the platform folders have the build write the files their
# linkers read. Run as a script, it writes one such file:
#   cmake -DLIST=<export list> -DKIND=<kind> -DOUTPUT=<file> -P ZelkExports.cmake
# KIND is one of
#   version-script  libzelk.so's: the listed names global, every other symbol local
#   def             zelk.dll's module definition on 64-bit Windows: the plain names
#   def-stdcall     zelk.dll's on 32-bit Windows as import-library tools read it: each function
#                   under the name that __stdcall gives it (name@bytes), for tools that drop the
#                   decoration from the DLL's names and keep it on the symbols callers link
#                   (llvm-dlltool -k, dlltool -k); zelk.lib is made from it, and it is shipped
#   def-stdcall-ld  the same for GNU ld as it links zelk.dll on 32-bit Windows: each decorated
#                   symbol exported under its plain name (name@bytes == name), which keeps the
#                   decorated names in the import library that ld writes (libzelk.dll.a)

# zelk_read_export_list(<list file> <names variable> <bytes variable>): the names in the list's
# order and, in the same order, the bytes each function's arguments take on 32-bit Windows.
function(zelk_read_export_list list names_variable bytes_variable)
  file(STRINGS "${list}" lines)
  set(names)
  set(bytes)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^(zelk_[a-z0-9_]+)[ \t]+([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${list}: \"${line}\" is not a function name followed by the bytes "
                          "of its arguments")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(size ${CMAKE_MATCH_2})
    math(EXPR remainder "${size} % 4")
    if(NOT remainder EQUAL 0)
      message(FATAL_ERROR "${list}: ${name} takes ${size} bytes of arguments: every argument "
                          "takes a multiple of 4 on 32-bit Windows")
    endif()
    list(FIND names ${name} earlier)
    if(NOT earlier EQUAL -1)
      message(FATAL_ERROR "${list}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    list(APPEND bytes ${size})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${list} names no function")
  endif()
  set(${names_variable} ${names} PARENT_SCOPE)
  set(${bytes_variable} ${bytes} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  zelk_read_export_list("${LIST}" names bytes)
  get_filename_component(list_name "${LIST}" NAME)
  set(written "Written by the build from ${list_name}: change that list, not this file.")
  if(KIND STREQUAL "version-script")
    set(text "/* libzelk.so exports these functions and nothing else.\n * ${written} */\n")
    string(APPEND text "{\n  global:\n")
    foreach(name IN LISTS names)
      string(APPEND text "    ${name};\n")
    endforeach()
    string(APPEND text "  local:\n    *;\n};\n")
  elseif(KIND MATCHES "^def")
    if(KIND STREQUAL "def")
      set(text "; zelk.dll's exports on 64-bit Windows.\n; ${written}\n")
    elseif(KIND STREQUAL "def-stdcall")
      string(CONCAT text
        "; zelk.dll's exports on 32-bit Windows.\n; ${written}\n"
        "; The functions are __stdcall: a program calls _name@bytes, which the DLL exports under\n"
        "; the plain name. Import library tools read this file so, dropping the decoration from\n"
        "; the exported names:\n"
        ";   llvm-dlltool -m i386 -k -d zelk.def -l zelk.lib   (MSVC's format)\n"
        ";   dlltool -k -d zelk.def -l libzelk.dll.a            (MinGW's format)\n")
    elseif(KIND STREQUAL "def-stdcall-ld")
      set(text "; zelk.dll's exports on 32-bit Windows, as GNU ld links it.\n; ${written}\n")
    else()
      message(FATAL_ERROR "unknown KIND ${KIND}")
    endif()
    string(APPEND text "LIBRARY zelk.dll\nEXPORTS\n")
    foreach(name size IN ZIP_LISTS names bytes)
      if(KIND STREQUAL "def")
        string(APPEND text "    ${name}\n")
      elseif(KIND STREQUAL "def-stdcall")
        string(APPEND text "    ${name}@${size}\n")
      else()
        string(APPEND text "    ${name}@${size} == ${name}\n")
      endif()
    endforeach()
  else()
    message(FATAL_ERROR "unknown KIND ${KIND}: expected version-script, def, def-stdcall or "
                        "def-stdcall-ld")
  endif()
  file(WRITE "${OUTPUT}" "${text}")
  return()
endif()

set(ZELK_EXPORT_LIST ${PROJECT_SOURCE_DIR}/src/platform/exports.list)
set(zelk_exports_script ${CMAKE_CURRENT_LIST_FILE})
# What a Windows build gives its users from the list, beside the MinGW import library
# libzelk.dll.a: the module definition and the import library in MSVC's format (lib/ when
# installed). src/platform/windows writes them; ZelkInstall.cmake installs them.
set(ZELK_DEF_FILE ${PROJECT_BINARY_DIR}/src/zelk.def)
set(ZELK_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/src/zelk.lib)

# The list and the header name the same functions: an exported function the header does not
# declare, or a declared one that no program could link, fails here rather than in a user's build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ZELK_EXPORT_LIST} ${PROJECT_SOURCE_DIR}/include/zelk.h)
zelk_read_export_list(${ZELK_EXPORT_LIST} listed_names listed_bytes)
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zelk.h declarations REGEX "ZELK_CALL zelk_[a-z0-9_]+\\(")
set(declared_names)
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "zelk_[a-z0-9_]+\\(" name "${declaration}")
  string(REPLACE "(" "" name "${name}")
  list(APPEND declared_names ${name})
endforeach()
set(unlisted ${declared_names})
list(REMOVE_ITEM unlisted ${listed_names})
set(undeclared ${listed_names})
list(REMOVE_ITEM undeclared ${declared_names})
if(unlisted OR undeclared)
  message(FATAL_ERROR "src/platform/exports.list and include/zelk.h differ: declared but not "
                      "listed: ${unlisted}; listed but not declared: ${undeclared}")
endif()

# zelk_export_file(<target> <kind> <output>): the build writes <output>, the list in the form
# <kind> (above), before it builds <target>.
function(zelk_export_file target kind output)
  get_filename_component(name "${output}" NAME)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DLIST=${ZELK_EXPORT_LIST} -DKIND=${kind} -DOUTPUT=${output}
            -P ${zelk_exports_script}
    DEPENDS ${ZELK_EXPORT_LIST} ${zelk_exports_script}
    COMMENT "Export list ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "zelk_exports_${name}" writer)
  add_custom_target(${writer} DEPENDS "${output}")
  add_dependencies(${target} ${writer})
endfunction()

# SPDX-License-Identifier: MIT
# Shared by toolchain-mingw-x86.cmake and toolchain-mingw-x64.cmake, which set
# ZELK_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first. Debian's MinGW-w64 compilers in their
# posix threading flavour (g++-mingw-w64-<arch>-posix); programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZELK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELK_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${ZELK_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${ZELK_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW's C and C++ runtimes and its pthread library are linked statically, so every DLL and
# program depends on Windows system DLLs (and the project's own DLLs) only, and loads on a
# machine without MinGW.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows programs under Wine, in a Wine prefix of this build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)

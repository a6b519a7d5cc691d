# SPDX-License-Identifier: MIT
# 32-bit Windows (i686) with Debian's MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZELK_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

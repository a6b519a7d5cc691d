# SPDX-License-Identifier: MIT
# 64-bit Windows (x86-64) with Debian's MinGW-w64:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ZELK_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

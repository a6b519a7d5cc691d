# SPDX-License-Identifier: MIT
# zelk for 32-bit Windows, cross-built with MinGW-w64: every test under Wine, and zelk.dll's
# export and import tables.
bash scripts/windows-test x86

/* SPDX-License-Identifier: MIT */
// Running the library on a clock of one's own, on Windows, for test programs. There
// <windows.h> declares GetTickCount as imported from kernel32, so the library calls it through
// kernel32's import slot (__imp_GetTickCount) rather than by name. A program that defines the
// slot itself, pointing at its own clock, gets that clock for every GetTickCount call of the
// library: the linker takes the program's definition and never pulls kernel32's.
#ifndef ZELK_PLATFORM_WINDOWS_TICK_COUNT_SLOT_H
#define ZELK_PLATFORM_WINDOWS_TICK_COUNT_SLOT_H

#include <windows.h>

// The slot's link name: 32-bit Windows prefixes C names with an underscore and decorates the
// __stdcall function's name with its argument bytes.
#if defined(_WIN64)
#define ZELK_TICK_COUNT_SLOT_NAME "__imp_GetTickCount"
#else
#define ZELK_TICK_COUNT_SLOT_NAME "__imp__GetTickCount@0"
#endif

// ZELK_DEFINE_TICK_COUNT_SLOT(clock): defines the slot, pointing at `DWORD WINAPI clock()`. Use
// it once per program, at namespace scope.
#define ZELK_DEFINE_TICK_COUNT_SLOT(clock)                                                         \
    extern "C" {                                                                                   \
    extern DWORD(WINAPI *const zelk_tick_count_slot)() __asm__(ZELK_TICK_COUNT_SLOT_NAME);         \
    DWORD(WINAPI *const zelk_tick_count_slot)() = clock;                                           \
    }

#endif

// GetTickCount as the tests set it (fake::read_ticks), on Windows. There <windows.h> declares
// GetTickCount as imported from kernel32, so the library calls it through kernel32's import slot
// (__imp_GetTickCount) rather than by name. This file defines that slot, pointing at the test
// clock; the linker then takes it in place of kernel32's, and every GetTickCount call of the
// library reads the test clock.
#include "fake_sdk.h"

#include <windows.h>

namespace {

DWORD WINAPI test_clock_tick_count() {
    return fake::read_ticks();
}

} // namespace

// The slot's link name: 32-bit Windows decorates the __stdcall function's name and prefixes C
// names with an underscore.
#if defined(_WIN64)
#define KERNEL32_TICK_COUNT_SLOT "__imp_GetTickCount"
#else
#define KERNEL32_TICK_COUNT_SLOT "__imp__GetTickCount@0"
#endif

extern "C" {
extern DWORD(WINAPI *const kernel32_tick_count_slot)() __asm__(KERNEL32_TICK_COUNT_SLOT);
DWORD(WINAPI *const kernel32_tick_count_slot)() = test_clock_tick_count;
}

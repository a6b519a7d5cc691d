// SPDX-License-Identifier: MIT
// GetTickCount as the tests set it (fake::read_ticks), on Windows, where the library calls
// kernel32's GetTickCount through its import slot: this file points the slot at the test clock.
#include "fake_sdk.h"

#include "platform/windows/tick_count_slot.h"

namespace {

DWORD WINAPI test_clock_tick_count() {
    return fake::read_ticks();
}

} // namespace

ZELK_DEFINE_TICK_COUNT_SLOT(test_clock_tick_count)

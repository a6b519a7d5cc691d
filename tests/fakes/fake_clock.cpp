// SPDX-License-Identifier: MIT
// GetTickCount as the tests set it (fake::read_ticks), where the system has no GetTickCount of
// its own. On Windows fake_clock_windows.cpp takes its place.
#include "fake_sdk.h"

#include "platform/tick_count.h"

extern "C" uint32_t GetTickCount(void) {
    return fake::read_ticks();
}

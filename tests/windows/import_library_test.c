/* SPDX-License-Identifier: MIT */
/*
 * zelk.dll as a C program links it: through its import library, with the declarations of
 * zelk.h (__stdcall on 32-bit Windows, so the program's references carry the decorated names
 * that the import library must resolve to the DLL's plain exports). The loader loads zelk.dll
 * before main, which so finds the simulated boards already discovered and opened.
 */
#include "simulator/sim_control.h"
#include "zelk.h"

#include <stdio.h>

static int failures = 0;

static void expect_equal(const char *what, long actual, long expected) {
    if (actual != expected) {
        printf("FAILED: %s is %ld, expected %ld\n", what, actual, expected);
        ++failures;
    }
}

int main(void) {
    const int32_t boards_on_bus = zelk_sim_board_count();
    expect_equal("open handles after load", (long)zelk_sim_counter(ZELK_SIM_OPEN_HANDLES),
                 boards_on_bus);
    expect_equal("zelk_available_boards()", zelk_available_boards(), boards_on_bus);
    expect_equal("zelk_version()", zelk_version(), ZELK_PROJECT_VERSION_NUMBER);

    /* Mode 4, parameter 3: control byte 0x43, which the board reports back in its status. */
    expect_equal("zelk_configure_channel", zelk_configure_channel(0, 2, 4, 3, 2.0F, 0.0F, 0.0F), 1);
    expect_equal("zelk_start", zelk_start(0, 2, -1), 1);
    expect_equal("control byte on the board",
                 (long)zelk_sim_channel(0, 2, ZELK_SIM_CHANNEL_LAST_CONTROL), 0x43);
    expect_equal("status bits 0 to 6", zelk_get_status(0, 2) & 0x7F, 0x43);
    expect_equal("zelk_start on channel 4", zelk_start(0, 4, -1), 0);

    if (failures == 0) {
        printf("zelk.dll through its import library: %d boards, channel started\n",
               (int)boards_on_bus);
    }
    return failures == 0 ? 0 : 1;
}

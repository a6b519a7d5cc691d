/* SPDX-License-Identifier: MIT */
/*
 * What the test bed's PlxApi (built in tests/testbed, never installed) exports besides the
 * user's control API of sim_control.h, for the tests that load the simulator as a library
 * (python/tests, the DLL tests under Wine, tests/integration) and must run the boards on a
 * clock they set. That PlxApi serves its bus in the test bed's dialect of the bus language
 * (README.md beside this file), so zelk_sim_load_config and zelk_sim_apply take its statements
 * too. Usable from C and C++.
 */
#ifndef ZELK_TESTBED_CONTROL_H
#define ZELK_TESTBED_CONTROL_H

#include "simulator/sim_control.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Switches to the virtual clock, whose tick count starts at `start_ticks`; gates that are open
 * keep the time they have run. The clock then moves only through zelk_sim_advance_us. A reset
 * or a new bus goes back to the real clock. */
ZELK_SIM_API void zelk_sim_use_virtual_clock(uint32_t start_ticks);
ZELK_SIM_API void zelk_sim_use_real_clock(void);
/* Moves the virtual clock on; 0, doing nothing, under the real clock. */
ZELK_SIM_API int32_t zelk_sim_advance_us(uint64_t microseconds);
/* The bus's millisecond tick count, as the test clock's GetTickCount answers it. */
ZELK_SIM_API uint32_t zelk_sim_ticks(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_TESTBED_CONTROL_H */

/* SPDX-License-Identifier: MIT */
/*
 * Control of the simulated PCI bus behind libPlxApi (PlxApi.dll): for programs that load the
 * simulator (a user's own tests, bindings, tools) and need to shape the bus, state faults to
 * rehearse, set the channels' rates, and see what a program did to the boards. Usable from C
 * and C++; every function has C linkage and the platform's default calling convention.
 * docs/simulator.md is the manual: the default bus, the bus language, the boards' behaviour.
 *
 * The bus. A list of PCI devices in SDK index order. Counter boards are 9050 bridges (vendor
 * 0x10B5, device 0x9050) with subsystem ID 0x2496 in configuration register 0x2C and a 16-port
 * I/O window in register 0x18. Boards are numbered from the last one listed to the first, the
 * order in which a library that walks the SDK indices downwards (as zelk does) finds them, so
 * zelk calls simulated board k board k too, as long as every board opens and at most eight are
 * present.
 *
 * A channel. Writing a control byte to its offset 3 restarts it: the count goes to 0 and runs at
 * the channel's input rate for the gate time that the control byte selects (zelk_sim_gate_us);
 * then the count freezes and the ready bit (bit 7 of the status byte) sets, until the next
 * control byte. The boards run on the monotonic clock.
 *
 * Port access rules. A port access succeeds only through an open handle of a counter board,
 * within that board's 16 ports, with the 8-bit access size (0). Any other access fails with a
 * non-success status, does nothing, and is counted as a stray access (zelk_sim_counter).
 *
 * Configuration at load: ZELK_SIM_BOARDS or ZELK_SIM_CONFIG (see zelk_sim_reload_environment).
 * The limits of simulator_limits.h hold everywhere.
 *
 * Indices. `board` is a simulated board, 0 to zelk_sim_board_count() - 1; `channel` 0 to 3.
 * Where a function says so, ZELK_SIM_EVERY (-1) stands for every board or channel.
 *
 * Threads: every SDK operation and function of this API holds one lock for its whole call, so
 * calls from several threads run one after the other and never crash the simulator. (zelk
 * itself is still to be called from one thread at a time.) The bus is freed when the simulator
 * is unloaded.
 */
#ifndef ZELK_SIM_CONTROL_H
#define ZELK_SIM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "simulator_limits.h"

#ifndef ZELK_SIM_API
#if defined(BRIDGE_SDK_BUILD) && defined(__GNUC__) && !defined(_WIN32)
#define ZELK_SIM_API __attribute__((visibility("default")))
#else
#define ZELK_SIM_API
#endif
#endif

/* Statuses the simulated SDK answers besides SDK_SUCCESS (512). */
#define ZELK_SIM_STATUS_INJECTED_FAULT 0x7A01u /* a fault injected by a fault statement */
#define ZELK_SIM_STATUS_NO_DEVICE 0x7A02u      /* no device matches, or none at bus/slot */
#define ZELK_SIM_STATUS_HANDLE_NOT_OPEN 0x7A03u
#define ZELK_SIM_STATUS_OUTSIDE_WINDOW 0x7A04u /* port outside the handle's board window */
#define ZELK_SIM_STATUS_ACCESS_SIZE 0x7A05u    /* an access size other than 8-bit (0) */
#define ZELK_SIM_STATUS_BAD_ARGUMENT 0x7A06u   /* null pointer, bad register offset */
#define ZELK_SIM_STATUS_BUSY 0x7A07u           /* the device is held by another program */

#define ZELK_SIM_EVERY (-1)

/* What zelk_sim_counter counts, since the bus was built or the counters cleared. */
#define ZELK_SIM_STRAY_ANY 0             /* stray port accesses of every kind */
#define ZELK_SIM_STRAY_HANDLE_NOT_OPEN 1 /* through a handle that is not open */
#define ZELK_SIM_STRAY_ACCESS_SIZE 2     /* of another size than 8 bits */
#define ZELK_SIM_STRAY_OUTSIDE_WINDOW 3  /* outside the handle's board window */
#define ZELK_SIM_PORT_READS 4            /* every port read, stray or not */
#define ZELK_SIM_PORT_WRITES 5           /* every port write, stray or not */
#define ZELK_SIM_FAILED_CLOSES 6         /* closes of a handle that was not open */
#define ZELK_SIM_OPEN_HANDLES 7          /* handles open now (never cleared) */

/* What zelk_sim_channel tells of a channel. */
#define ZELK_SIM_CHANNEL_RATE 0         /* its input rate now, pulses per second */
#define ZELK_SIM_CHANNEL_STARTS 1       /* control bytes written to it */
#define ZELK_SIM_CHANNEL_LAST_CONTROL 2 /* the last control byte; -1 (as uint64) before one */

#ifdef __cplusplus
extern "C" {
#endif

/* The default bus, as at load with no environment variable set: no faults, counters at zero.
 * Handle numbers are never reused, not even across a reset. */
ZELK_SIM_API void zelk_sim_reset(void);

/*
 * As zelk_sim_reset, with the bus described by `text` (zero-terminated) in the bus language of
 * docs/simulator.md: one statement a line, `#` starts a comment; an empty text is an empty bus.
 * Returns 1 when the text was accepted. On an error returns 0, leaves the bus empty (no
 * devices), and writes a one-line message "line N: ..." into `message` (truncated to
 * `message_size` bytes, zero-terminated; `message` may be null).
 */
ZELK_SIM_API int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size);

/* Fault and rate statements applied to the bus as it runs, without a reset. Returns 1 when all
 * were applied; 0 with `message` set as zelk_sim_load_config does at the first that names
 * something the bus lacks (those before it stay applied), or for a text with a device statement
 * (nothing applied). zelk_sim_reset takes every fault away. */
ZELK_SIM_API int32_t zelk_sim_apply(const char *text, char *message, size_t message_size);

/* Rebuilds the bus from ZELK_SIM_BOARDS (0 to ZELK_SIM_MAX_BOARDS boards on the default bus) or
 * ZELK_SIM_CONFIG (the path of a regular file of at most ZELK_SIM_MAX_CONFIG_BYTES in the bus
 * language), as at load. Neither set: the default bus. A privileged program (setuid, setgid)
 * ignores both; an unset or empty variable counts as not set. Returns 1 when accepted;
 * otherwise one message, naming the variable or the configuration file and line, goes to
 * standard error, and the bus is empty. Resets as zelk_sim_reset does. */
ZELK_SIM_API int32_t zelk_sim_reload_environment(void);

/* The message of the last failed build of the bus (zelk_sim_reload_environment, at load, or
 * zelk_sim_load_config), without the "zelk simulator: " prefix; "" when the last one succeeded.
 * Valid until the next build. */
ZELK_SIM_API const char *zelk_sim_config_error(void);

ZELK_SIM_API int32_t zelk_sim_board_count(void);

/* The input rate of a channel in pulses per second (0 to ZELK_SIM_MAX_RATE); board and channel
 * may be ZELK_SIM_EVERY. A gate that is open goes on at the new rate from now. Returns 1, or 0
 * changing nothing for no such board or channel or a rate too high. */
ZELK_SIM_API int32_t zelk_sim_set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second);

/* A figure of a channel (ZELK_SIM_CHANNEL_*); 0 for no such board, channel or figure. */
ZELK_SIM_API uint64_t zelk_sim_channel(int32_t board, int32_t channel, int32_t figure);

/* The gate time in microseconds that a control byte selects, as the boards run it. */
ZELK_SIM_API uint32_t zelk_sim_gate_us(uint32_t control_byte);

/* A counter of what programs did to the bus (ZELK_SIM_STRAY_*, ZELK_SIM_PORT_*,
 * ZELK_SIM_FAILED_CLOSES, ZELK_SIM_OPEN_HANDLES); 0 for another number. */
ZELK_SIM_API uint64_t zelk_sim_counter(int32_t counter);
/* Sets every counter but the open handles to zero. */
ZELK_SIM_API void zelk_sim_clear_counters(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_SIM_CONTROL_H */

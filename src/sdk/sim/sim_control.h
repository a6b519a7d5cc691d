/* SPDX-License-Identifier: MIT */
/*
 * Control of the simulated PCI bus behind libPlxApi (PlxApi.dll): for tests, benchmarks and
 * tools that need to shape the bus, inject faults, run the boards on a virtual clock, and see
 * what a program did to the boards. Usable from C and C++; every function has C linkage and the
 * platform's default calling convention.
 *
 * The bus. A list of PCI devices in SDK index order. Counter boards are 9050 bridges (vendor
 * 0x10B5, device 0x9050) with subsystem ID 0x2496 in configuration register 0x2C and a 16-port
 * I/O window in register 0x18. Boards are numbered from the last one listed to the first, the
 * order in which a library that walks the SDK indices downwards (as zelk does) finds them, so
 * zelk calls simulated board k board k too, as long as every board opens and at most eight are
 * present. A configuration text lists the devices exactly in the order written; the default
 * bus lists its boards (board 0 last of them), then one other bridge, then another device.
 *
 * Default bus (at load with no environment variable set, and after zelk_sim_reset): two boards
 * with I/O bases 0xE000 and 0xE100; a 9050 bridge with subsystem ID 0x1234 and an I/O window at
 * 0xF000; a device of another vendor (0x8086, device 0x100E). Default input rate of channel c of
 * board k: 10000 * (4k + c + 1) pulses per second (10 kHz, 20 kHz, ... 80 kHz on two boards).
 *
 * A channel. Writing a control byte to its offset 3 restarts it: the count goes to 0 and runs at
 * the channel's input rate for the gate time that the control byte selects
 * (zelk_sim_gate_us); then the count freezes and the ready bit (bit 7 of the status byte) sets,
 * until the next control byte. Counts wrap at 2^24. A reading taken while the gate is open can
 * be torn between its byte reads, as on hardware. The status byte is the ready bit plus bits 0
 * to 6 of the last control byte; a channel never started reads status 0 and count 0. Writes to
 * offsets 0 to 2 are accepted and ignored.
 *
 * Port access rules. A port access succeeds only through an open handle of a counter board,
 * within that board's 16 ports, with the 8-bit access size (0). Any other access fails with a
 * non-success status, does nothing, and is counted as a stray access (zelk_sim_stray_accesses).
 *
 * Time. By default the boards run on the real monotonic clock. zelk_sim_use_virtual_clock
 * switches them to a clock that moves only when the caller advances it, so a test is exact and
 * never sleeps; a program that links the zelk core directly reads the same clock through the
 * zelk_sim_clock library's GetTickCount (zelk_sim_ticks).
 *
 * Configuration at load: ZELK_SIM_BOARDS (0 to 16 boards on the default bus) or ZELK_SIM_CONFIG
 * (the path of a configuration text, format below); see zelk_sim_reload_environment. A
 * privileged program (setuid, setgid) ignores both and gets the default bus. The file must be a
 * regular file of at most 1 MiB; a message quotes at most 40 characters of it.
 *
 * Indices. `board` is a simulated board, 0 to zelk_sim_board_count() - 1; `channel` 0 to 3;
 * `index` an SDK device index, 0 to zelk_sim_device_count() - 1. Where a function says so,
 * ZELK_SIM_EVERY (-1) stands for every board, channel, offset or index.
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

#ifndef ZELK_SIM_API
#if defined(BRIDGE_SDK_BUILD) && defined(__GNUC__) && !defined(_WIN32)
#define ZELK_SIM_API __attribute__((visibility("default")))
#else
#define ZELK_SIM_API
#endif
#endif

/* Statuses the simulated SDK answers besides SDK_SUCCESS (512). */
#define ZELK_SIM_STATUS_INJECTED_FAULT 0x7A01u /* a fault injected through this API */
#define ZELK_SIM_STATUS_NO_DEVICE 0x7A02u      /* no device matches, or none at bus/slot */
#define ZELK_SIM_STATUS_HANDLE_NOT_OPEN 0x7A03u
#define ZELK_SIM_STATUS_OUTSIDE_WINDOW 0x7A04u /* port outside the handle's board window */
#define ZELK_SIM_STATUS_ACCESS_SIZE 0x7A05u    /* an access size other than 8-bit (0) */
#define ZELK_SIM_STATUS_BAD_ARGUMENT 0x7A06u   /* null pointer, bad register offset */
#define ZELK_SIM_STATUS_BUSY 0x7A07u           /* the device is held by another program */

#define ZELK_SIM_EVERY (-1)
#define ZELK_SIM_MAX_BOARDS 16
#define ZELK_SIM_MAX_DEVICES 64
#define ZELK_SIM_MAX_RATE 1000000000u /* pulses per second */

/* Kinds of stray port access, for zelk_sim_stray_accesses. */
#define ZELK_SIM_STRAY_ANY 0
#define ZELK_SIM_STRAY_HANDLE_NOT_OPEN 1
#define ZELK_SIM_STRAY_ACCESS_SIZE 2
#define ZELK_SIM_STRAY_OUTSIDE_WINDOW 3

/* States of a channel's ready bit, for zelk_sim_stick_ready. */
#define ZELK_SIM_READY_NORMAL (-1) /* follows the gate */
#define ZELK_SIM_READY_STUCK_CLEAR 0
#define ZELK_SIM_READY_STUCK_SET 1

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the bus ---------------------------------------------------------------------------- */

/* Rebuilds the default bus of two boards, as if loaded with no environment variable: default
 * rates, no faults, the real clock, access time 0, every handle forgotten (a later close or
 * access through one fails) and every counter zeroed. A loaded zelk keeps its old handles, so
 * call this before loading zelk, or call zelk_available_boards afterwards. */
ZELK_SIM_API void zelk_sim_reset(void);

/* As zelk_sim_reset, with `boards` boards (0 to ZELK_SIM_MAX_BOARDS) on the default bus: board
 * k at I/O base 0xE000 + 0x100 * k. Returns 1; 0 for a count out of range, changing nothing. */
ZELK_SIM_API int32_t zelk_sim_reset_boards(int32_t boards);

/*
 * As zelk_sim_reset, with the bus described by `text` (zero-terminated). Format, one statement
 * a line; `#` starts a comment; numbers are decimal or 0x-prefixed hexadecimal:
 *
 *   board BASE [RATE0 RATE1 RATE2 RATE3]  a counter board: its I/O base (a multiple of 16,
 *                                          window within 0x0000-0xFFFF, no overlap with another
 *                                          window) and the four channels' input rates in pulses
 *                                          per second (0 to ZELK_SIM_MAX_RATE; default rates
 *                                          when left out)
 *   bridge SUBSYSTEM [BASE]                a 9050 bridge that is no counter board (subsystem ID
 *                                          other than 0x2496), with an I/O window at BASE, or
 *                                          none when left out
 *   device VENDOR DEVICE                   a device that is not a 9050 bridge
 *   fault count-search                     the counting search fails
 *   fault index-search INDEX               the per-index search for INDEX fails
 *   fault config-read INDEX REGISTER       reading REGISTER (or *) of the device at INDEX fails
 *   fault open INDEX                       opening the device at INDEX fails
 *   fault busy INDEX                       opening the device at INDEX fails with
 *                                          ZELK_SIM_STATUS_BUSY, as a board that another
 *                                          program holds
 *   fault port-read BOARD CHANNEL OFFSET   port reads there fail
 *   fault port-write BOARD CHANNEL         control-byte writes there fail
 *   fault ready-stuck BOARD CHANNEL set|clear
 *   fault restless BOARD CHANNEL           the count never holds still
 *   fault call OPERATION N                 the N-th call (from 1, counted from when the bus
 *                                          is built) of one SDK operation fails with
 *                                          ZELK_SIM_STATUS_INJECTED_FAULT and does nothing
 *                                          else; OPERATION is find, config-read, open, close,
 *                                          port-read or port-write. A failed close leaves the
 *                                          handle open.
 *   rate BOARD CHANNEL ramp|wander LOW HIGH PERIOD_MS
 *                                          the channel's input rate moves between LOW and HIGH
 *                                          pulses per second: ramp climbs in one period and
 *                                          falls in the next, wander heads for a new random rate
 *                                          every period. A gate counts at the rate of its start;
 *                                          zelk_sim_set_rate no longer holds for the channel
 *
 * In fault and rate statements `*` stands for every index, board, channel or offset; the
 * faults are those of the functions below. At most ZELK_SIM_MAX_BOARDS boards and
 * ZELK_SIM_MAX_DEVICES devices. An empty text gives an empty bus.
 *
 * Returns 1 when the text was accepted. On an error returns 0, leaves the bus empty (no
 * devices), and writes a one-line message "line N: ..." into `message` (truncated to
 * `message_size` bytes, zero-terminated; `message` may be null).
 */
ZELK_SIM_API int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size);

/*
 * Builds the bus again from the environment, as at load: ZELK_SIM_BOARDS (a whole number, 0 to
 * 16) sets the number of boards on the default bus; ZELK_SIM_CONFIG names a configuration file
 * (format as zelk_sim_load_config). Neither set: the default bus. An unset or empty variable
 * counts as not set; both set is an error. On an error one message naming the variable, or the
 * file and line, goes to standard error, and the bus is empty. Resets as zelk_sim_reset does.
 * Returns 1 when the environment was accepted, 0 on an error.
 */
ZELK_SIM_API int32_t zelk_sim_reload_environment(void);

/* The message of the last configuration that failed (from the environment or from
 * zelk_sim_load_config), without the "zelk simulator: " prefix; "" when the last one succeeded.
 * The text stays valid until the next configuration. */
ZELK_SIM_API const char *zelk_sim_config_error(void);

ZELK_SIM_API int32_t zelk_sim_board_count(void);
ZELK_SIM_API int32_t zelk_sim_device_count(void);

/* The SDK device index of the board; -1 for a bad board. */
ZELK_SIM_API int32_t zelk_sim_board_index(int32_t board);

/* The board's I/O base; -1 for a bad board. */
ZELK_SIM_API int32_t zelk_sim_board_io_base(int32_t board);

/* ---- channels ---------------------------------------------------------------------------- */

/* Sets the channel's input rate in pulses per second (0 to ZELK_SIM_MAX_RATE). A gate that is
 * open keeps the pulses counted so far and goes on at the new rate. `board` and `channel` may be
 * ZELK_SIM_EVERY. Returns 1; 0 for a bad board, channel or rate, changing nothing. */
ZELK_SIM_API int32_t zelk_sim_set_rate(int32_t board, int32_t channel, uint32_t pulses_per_second);

/* The channel's input rate; 0 for a bad board or channel. */
ZELK_SIM_API uint32_t zelk_sim_rate(int32_t board, int32_t channel);

/*
 * Gate time in microseconds that a control byte selects (bit 7 is ignored):
 *   bit 5 set (0x20, 0x21, ...):     10 ms
 *   else bit 6 set (0x40 to 0x5F):   n * 250 us, n = bits 0 to 4 (0x41 = 250 us, 0x50 = 4 ms);
 *                                    n = 0 gives 8 ms
 *   else (0x00 to 0x1F):             n ms, n = bits 0 to 4 (0x01 = 1 ms, 0x10 = 16 ms); 0x00
 *                                    gives 5 ms
 * zelk's modes give: mode 1, parameter p: p ms; mode 2: 5 ms (parameter 24) or 10 ms (25);
 * mode 3: 10 ms; mode 4, parameter p: p * 250 us. Gates of 0x11 to 0x1F (17 to 31 ms) are
 * reachable only by writing the byte directly; a gate over 20 ms never delivers under zelk's
 * automatic counting, which restarts a channel not ready 21 ms after its start.
 */
ZELK_SIM_API uint32_t zelk_sim_gate_us(uint32_t control_byte);

/* How many control bytes the channel has taken since the bus was built (failed writes not
 * counted); 0 for a bad board or channel. */
ZELK_SIM_API uint64_t zelk_sim_channel_starts(int32_t board, int32_t channel);

/* The last control byte the channel took, 0 to 255; -1 when none since the bus was built, or
 * for a bad board or channel. */
ZELK_SIM_API int32_t zelk_sim_last_control(int32_t board, int32_t channel);

/* ---- faults: `fail` 1 injects, 0 removes; each returns 1, or 0 for a bad index ----------- */

/* The counting search (request SDK_COUNT_REQUEST) answers ZELK_SIM_STATUS_INJECTED_FAULT and
 * leaves the request value as it was. */
ZELK_SIM_API int32_t zelk_sim_fail_count_search(int32_t fail);

/* A per-index search for `index` (or ZELK_SIM_EVERY) answers the fault status and leaves the
 * location record as it was. */
ZELK_SIM_API int32_t zelk_sim_fail_index_search(int32_t index, int32_t fail);

/* Reading configuration register `offset` (or every register, ZELK_SIM_EVERY) of the device at
 * `index` (or every device) answers the fault status, and returns the register's true value all
 * the same, so a caller that looks at the value without the status is caught. */
ZELK_SIM_API int32_t zelk_sim_fail_config_read(int32_t index, int32_t offset, int32_t fail);

/* Opening the device at `index` (or every device) answers the fault status and leaves the
 * handle slot as it was. */
ZELK_SIM_API int32_t zelk_sim_fail_open(int32_t index, int32_t fail);

/* Port reads of `offset` (0 to 3, or ZELK_SIM_EVERY) of the channel's register block answer the
 * fault status and leave the destination as it was. `board` and `channel` may be
 * ZELK_SIM_EVERY. */
ZELK_SIM_API int32_t zelk_sim_fail_port_read(int32_t board, int32_t channel, int32_t offset,
                                             int32_t fail);

/* Port writes to the channel's register block answer the fault status and do nothing: a control
 * byte so written does not restart the channel. `board` and `channel` may be ZELK_SIM_EVERY. */
ZELK_SIM_API int32_t zelk_sim_fail_port_write(int32_t board, int32_t channel, int32_t fail);

/* Holds the channel's ready bit clear or set whatever the gate does, or lets it follow the gate
 * again (ZELK_SIM_READY_NORMAL). Counting goes on as usual: with the bit stuck set a reading may
 * catch the count still running. `board` and `channel` may be ZELK_SIM_EVERY. */
ZELK_SIM_API int32_t zelk_sim_stick_ready(int32_t board, int32_t channel, int32_t state);

/* A restless count never holds still: every read of count byte 0 moves the count by one more,
 * so no two readings agree, also while the gate is closed. `board` and `channel` may be
 * ZELK_SIM_EVERY. */
ZELK_SIM_API int32_t zelk_sim_make_count_restless(int32_t board, int32_t channel, int32_t restless);

/* Removes every injected fault; rates, channels, handles and counters stay. */
ZELK_SIM_API void zelk_sim_clear_faults(void);

/* ---- time ------------------------------------------------------------------------------- */

/* Switches the boards to the virtual clock, set to `start_ticks` milliseconds (a start near
 * 2^32 lets a test cross the tick counter's wrap). Gates that are open keep the time they have
 * run. The clock then moves only through zelk_sim_advance_us / _ms and the access time. */
ZELK_SIM_API void zelk_sim_use_virtual_clock(uint32_t start_ticks);

/* Back to the real monotonic clock; open gates keep the time they have run. */
ZELK_SIM_API void zelk_sim_use_real_clock(void);

ZELK_SIM_API int32_t zelk_sim_clock_is_virtual(void);

/* Moves the virtual clock forward. Returns 1; 0 (nothing done) under the real clock. */
ZELK_SIM_API int32_t zelk_sim_advance_us(uint64_t microseconds);
ZELK_SIM_API int32_t zelk_sim_advance_ms(uint32_t milliseconds);

/* Under the virtual clock, every port access call moves the clock forward by this many
 * nanoseconds after it is served (default 0): a count running at a high rate then moves between
 * the byte reads of one reading, which tears it. Ignored under the real clock. */
ZELK_SIM_API void zelk_sim_set_access_time_ns(uint32_t nanoseconds);

/* The simulator's clock as a millisecond tick count, modulo 2^32: what GetTickCount answers in
 * programs linked with the zelk_sim_clock library. */
ZELK_SIM_API uint32_t zelk_sim_ticks(void);

/* ---- what the program did ---------------------------------------------------------------- */

/* Handles opened and not yet closed. */
ZELK_SIM_API int32_t zelk_sim_open_handles(void);

/* Closes of a handle that was not open (a double close, or a handle from before a reset). */
ZELK_SIM_API uint64_t zelk_sim_failed_closes(void);

/* PlxIoPortRead and PlxIoPortWrite calls, whatever they answered. */
ZELK_SIM_API uint64_t zelk_sim_port_reads(void);
ZELK_SIM_API uint64_t zelk_sim_port_writes(void);

/* Stray port accesses of one kind (ZELK_SIM_STRAY_*), or of all kinds (ZELK_SIM_STRAY_ANY): an
 * access through a handle not open, with an access size other than 8-bit, or to a port outside
 * the open board's window (also any access through the handle of a device that is no counter
 * board). Each counts once, under the first rule it breaks, in that order. */
ZELK_SIM_API uint64_t zelk_sim_stray_accesses(int32_t kind);

/* Zeroes the counters above (not the open handles, which stay open). */
ZELK_SIM_API void zelk_sim_clear_counters(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_SIM_CONTROL_H */

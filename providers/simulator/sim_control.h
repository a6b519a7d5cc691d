/* SPDX-License-Identifier: MIT */
/*
 * Control of the simulated PCI bus behind libPlxApi (PlxApi.dll): for programs that load the
 * simulator (tests, bindings, benchmarks, tools) and need to shape the bus, inject faults, run
 * the boards on a virtual clock, and see what a program did to the boards. Usable from C and
 * C++; every function has C linkage and the platform's default calling convention. Test
 * programs that link the simulator in use its bus objects instead (bus.h): many buses, each
 * with its own record of calls.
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
 * non-success status, does nothing, and is counted as a stray access (zelk_sim_counter).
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
 * `index` an SDK device index. Where a function says so, ZELK_SIM_EVERY (-1) stands for every
 * board or channel.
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
#define ZELK_SIM_STATUS_INJECTED_FAULT 0x7A01u /* a fault injected by a fault statement */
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

/* States of a channel's ready bit, as `fault ready-stuck` sets them. */
#define ZELK_SIM_READY_NORMAL (-1) /* follows the gate */
#define ZELK_SIM_READY_STUCK_CLEAR 0
#define ZELK_SIM_READY_STUCK_SET 1

#ifdef __cplusplus
extern "C" {
#endif

/* The default bus, as at load with no environment variable set: real clock, no faults, counters
 * at zero. Handle numbers are never reused, not even across a reset. */
ZELK_SIM_API void zelk_sim_reset(void);

/*
 * As zelk_sim_reset, with the bus described by `text` (zero-terminated). Format, one statement
 * a line; `#` starts a comment; numbers are decimal or 0x-prefixed hexadecimal:
 *
 *   boards COUNT                           the default bus with COUNT boards (0 to
 *                                          ZELK_SIM_MAX_BOARDS), its other bridge and device
 *   board BASE [RATE0 RATE1 RATE2 RATE3]  a counter board: its I/O base (a multiple of 16,
 *                                          window within 0x0000-0xFFFF, no overlap with another
 *                                          window) and the four channels' input rates in pulses
 *                                          per second (0 to ZELK_SIM_MAX_RATE; default rates
 *                                          when left out)
 *   bridge SUBSYSTEM [BASE]                a 9050 bridge that is no counter board (subsystem ID
 *                                          other than 0x2496), with an I/O window at BASE, or
 *                                          none when left out
 *   device VENDOR DEVICE                   a device that is not a 9050 bridge
 *   pci VENDOR DEVICE [subsystem REGISTER] [bar2 REGISTER]
 *                                          a device as its configuration registers 0x2C and
 *                                          0x18 read (whole 32-bit values, 0 when left out),
 *                                          decoding what they say: a counter board when it is a
 *                                          9050 bridge with subsystem ID 0x2496 and BAR2 an I/O
 *                                          window, its 16 ports from BAR2's base (BAR2 & 0xFFFE),
 *                                          aligned or not; ports past 0xFFFF do not exist.
 *                                          Numbered among the boards as a board statement is
 *   fault count-search                     the counting search fails
 *   fault count-search lies COUNT          the counting search succeeds and answers COUNT,
 *                                          whatever the bus holds
 *   fault index-search INDEX               the per-index search for INDEX fails
 *   fault index-search INDEX hands-back N  the per-index search for INDEX answers as ever but
 *                                          leaves N (0 to 0xFFFFFFFF) in the caller's index;
 *                                          +N or -N: the index asked raised or lowered by N,
 *                                          modulo 2^32 (+0 leaves it as asked)
 *   fault config-read INDEX REGISTER       reading REGISTER (or *) of the device at INDEX fails
 *   fault open INDEX                       opening the device at INDEX fails
 *   fault busy INDEX                       opening the device at INDEX fails with
 *                                          ZELK_SIM_STATUS_BUSY, as a board that another
 *                                          program holds
 *   fault port-read BOARD CHANNEL OFFSET   port reads there fail
 *   fault port-write BOARD CHANNEL         control-byte writes there fail
 *   fault ready-stuck BOARD CHANNEL set|clear
 *   fault restless BOARD CHANNEL           the count never holds still
 *   fault call OPERATION N[,N...] [of every P]
 *                                          the N-th call (from 1, counted from when the fault
 *                                          is stated) of one SDK operation fails with
 *                                          ZELK_SIM_STATUS_INJECTED_FAULT and does nothing
 *                                          else; with a list, each call listed; with `of every
 *                                          P`, the numbers repeat every P calls (1,3 of every
 *                                          7: calls 1, 3, 8, 10, 15, ...; 1 of every 1: every
 *                                          call). OPERATION is find, config-read, open, close,
 *                                          port-read or port-write; a later `fault call` for
 *                                          the operation replaces it. A failed close leaves
 *                                          the handle open.
 *   rate BOARD CHANNEL ramp|wander LOW HIGH PERIOD_MS
 *                                          the channel's input rate moves between LOW and HIGH
 *                                          pulses per second: ramp climbs in one period and
 *                                          falls in the next, wander heads for a new random rate
 *                                          every period. A gate counts at the rate of its start;
 *                                          zelk_sim_set_rate no longer holds for the channel
 *   port BOARD CHANNEL OFFSET BYTE...      successive reads of that register answer the bytes
 *                                          in turn, the last one holding, in place of what the
 *                                          channel would answer (a reading torn as the test
 *                                          wants it, a status byte of its choosing); writes
 *                                          still reach the channel. A later port statement for
 *                                          the register replaces its bytes
 *   register INDEX REGISTER VALUE          configuration register REGISTER (a multiple of 4
 *                                          below 0x100) of the device at INDEX reads VALUE;
 *                                          what the device decodes stays as declared, so a
 *                                          board's window stays at its BASE
 *   quirk NAME                             the SDK writes where it need not, as its contract
 *                                          allows: handle-on-failed-open (a failed open writes
 *                                          0xBAD00000 plus the opens counted so far into the
 *                                          handle), value-on-failed-read (a failed port read
 *                                          writes 0xC3, a status byte that says ready),
 *                                          high-bits-on-read (a port read sets bits 8 to 31 of
 *                                          the value, 0xA5A5A5 above the byte),
 *                                          location-on-failed-find (a failed per-index search
 *                                          writes bus 0xBAD, slot 0x5A into the location)
 *   handles from N                         the next successful open hands out handle N, the
 *                                          one after N + 1, and so on (0 to 0xFFFFFFFF)
 *   clock virtual START                    the bus runs on the virtual clock, its tick count at
 *                                          START, as zelk_sim_use_virtual_clock does
 *   clock steps MS [MS...]                 each tick read moves the virtual clock on by the
 *                                          next step in turn, after answering; the list starts
 *                                          again after its last step
 *
 * A fault that makes an operation fail (count-search, index-search, config-read, open,
 * port-read, port-write, call) may end in `status N`: the operation answers N, any status but
 * SDK_SUCCESS, instead of ZELK_SIM_STATUS_INJECTED_FAULT (`fault open 1 status 0x201`). All but
 * `fault call` may come with `calls N[,N...] [of every P]` before it: only the calls so
 * numbered fail, counted from when the fault is stated, for each device, channel and offset it
 * names on their own (a config-read fault of every register counts a device's reads of all its
 * registers together): `fault open 2 calls 2`, `fault port-read 0 1 * calls 1,3 of every 7
 * status 0`.
 *
 * In fault, rate, port and register statements `*` stands for every index, board, channel or
 * offset. At most ZELK_SIM_MAX_BOARDS boards and ZELK_SIM_MAX_DEVICES devices. An empty text
 * gives an empty bus.
 *
 * Returns 1 when the text was accepted. On an error returns 0, leaves the bus empty (no
 * devices), and writes a one-line message "line N: ..." into `message` (truncated to
 * `message_size` bytes, zero-terminated; `message` may be null).
 */
ZELK_SIM_API int32_t zelk_sim_load_config(const char *text, char *message, size_t message_size);

/* Fault, rate, port, register, quirk, handles and clock statements (format as
 * zelk_sim_load_config) applied to the bus as it runs, without a reset. Returns 1 when all were
 * applied; 0 with `message` set as zelk_sim_load_config does at the first that names something the
 * bus lacks (those before it stay applied), or for a text with a board, bridge, device or boards
 * statement (nothing applied). zelk_sim_reset takes every fault, quirk and scripted answer away. */
ZELK_SIM_API int32_t zelk_sim_apply(const char *text, char *message, size_t message_size);

/* Rebuilds the bus from ZELK_SIM_BOARDS or ZELK_SIM_CONFIG, as at load (format as
 * zelk_sim_load_config). Neither set: the default bus. An unset or empty variable counts as not
 * set. Returns 1 when accepted; otherwise one message, naming the variable or the configuration
 * file and line, goes to standard error, and the bus is empty. Resets as zelk_sim_reset does. */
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

/* Switches to the virtual clock, whose tick count starts at `start_ticks`; gates that are open
 * keep the time they have run. The clock then moves only through zelk_sim_advance_us and the
 * access time. */
ZELK_SIM_API void zelk_sim_use_virtual_clock(uint32_t start_ticks);
ZELK_SIM_API void zelk_sim_use_real_clock(void);
/* Moves the virtual clock on; 0, doing nothing, under the real clock. */
ZELK_SIM_API int32_t zelk_sim_advance_us(uint64_t microseconds);
/* The simulator's millisecond tick count, as its GetTickCount answers it. */
ZELK_SIM_API uint32_t zelk_sim_ticks(void);

/* A counter of what programs did to the bus (ZELK_SIM_STRAY_*, ZELK_SIM_PORT_*,
 * ZELK_SIM_FAILED_CLOSES, ZELK_SIM_OPEN_HANDLES); 0 for another number. */
ZELK_SIM_API uint64_t zelk_sim_counter(int32_t counter);
/* Sets every counter but the open handles to zero; a fault on numbered calls goes on counting
 * its calls from when it was stated. */
ZELK_SIM_API void zelk_sim_clear_counters(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_SIM_CONTROL_H */

/* SPDX-License-Identifier: MIT */
/*
 * zelk: access to up to eight PCI counter boards, four 24-bit counter channels each.
 *
 * The library discovers and opens the boards when it is loaded and closes them when it is
 * unloaded. Every function runs on the caller's thread and answers a 32-bit signed integer;
 * there is no error text and no error store.
 *
 * Threads: call the library from one thread at a time, and never run zelk_available_boards
 * alongside another zelk function. A program with several threads guards its zelk calls with
 * one lock of its own. What breaking the rule does:
 *   - Discoveries on several threads at once are safe: zelk_available_boards (and the load and
 *     the unload) holds a lock of the library's own, so they run one after the other, each
 *     closing the boards of the one before. Every call answers a whole discovery; no board is
 *     lost and no handle left open, however many threads discover how often.
 *   - Nothing else is guarded. A function running beside a discovery may be refused (the table
 *     holds no board while a discovery runs), or reach a board through a handle the discovery
 *     has just closed (a read then counts 0) or the board that has just taken its index. Two
 *     threads on one channel restart each other's measurements. Threads on channels of their
 *     own share no state in the library.
 *   - So the outcome is wrong counts and refusals, never a crash: the library touches only its
 *     own fixed table, every index checked, and the simulator and the Linux PCI-file provider
 *     take each call whole (a vendor SDK may not).
 *
 * Processes: the child of a fork() without exec starts with an empty table, as if discovery
 * had found no board, and neither uses nor closes its parent's boards; it calls
 * zelk_available_boards to find boards of its own.
 *
 * One program owns a board: a board that another process holds open is not found (with the
 * Linux PCI-file provider, whose lock belongs to the process that opened the board, not to a
 * child it forks; a vendor SDK may behave otherwise).
 *
 * Indices: `board` is valid when 0 <= board < the number of boards found by the last discovery
 * (the result of zelk_available_boards); `channel` is valid when 0 <= channel <= 3. A channel
 * must be configured (zelk_configure_channel) since the last discovery before any other
 * function accepts it.
 *
 * Refusals: a refused call changes nothing, touches no board and reads no clock. The refusal
 * value of each function is one that none of its other results can take.
 */
#ifndef ZELK_H
#define ZELK_H

#include <stdint.h>

/* ZELK_CALL is the calling convention of every exported function: __stdcall on 32-bit Windows
 * (so VBA, LabVIEW and ctypes.WinDLL can call it), the platform's only convention elsewhere. */
#ifndef ZELK_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define ZELK_CALL __stdcall
#else
#define ZELK_CALL
#endif
#endif

/* ZELK_API marks an exported function. Define ZELK_STATIC when linking the library's objects
 * directly into a program; the library's own build defines ZELK_BUILD. */
#ifndef ZELK_API
#if defined(_WIN32) && !defined(ZELK_BUILD) && !defined(ZELK_STATIC)
#define ZELK_API __declspec(dllimport)
#elif defined(__GNUC__) && !defined(_WIN32)
#define ZELK_API __attribute__((visibility("default")))
#else
#define ZELK_API
#endif
#endif

/* The library's version, as its build states it (a configure-time check keeps the two equal). */
#define ZELK_VERSION_MAJOR 1
#define ZELK_VERSION_MINOR 0
#define ZELK_VERSION_PATCH 0

/* This header's version as one number, MAJOR * 10000 + MINOR * 100 + PATCH (10000 for 1.0.0),
 * to compare with what zelk_version answers. */
#define ZELK_VERSION (ZELK_VERSION_MAJOR * 10000 + ZELK_VERSION_MINOR * 100 + ZELK_VERSION_PATCH)

/* Number of board slots and of channels per board. */
#define ZELK_MAX_BOARDS 8
#define ZELK_CHANNELS_PER_BOARD 4

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Closes the boards of the previous discovery, discovers the boards again and opens them.
 * Every channel of every board is unconfigured afterwards, also when the same boards are found.
 * Boards are numbered in descending order of the bridge SDK's device index.
 *
 * Returns the number of boards found and opened, 0 to 8; it becomes the bound of every board
 * index. No refusal: a failing SDK or an empty bus answers 0.
 */
ZELK_API int32_t ZELK_CALL zelk_available_boards(void);

/*
 * Validates and stores a channel's configuration; the board is not touched. A configured
 * channel's first automatic step (zelk_auto_count_channel) starts it at once.
 *
 *   mode        1 to 4
 *   mode_param  modes 1, 3, 4: 1 to 16; mode 2: 24 or 25
 *   mode_value  modes 1, 3, 4: 1.0 to 99.0; mode 2: FLT_MIN (2^-126) to 1.0; bounds inclusive,
 *               NaN refused
 *   extra_value_1, extra_value_2  any value but a NaN (infinities and signed zeros accepted)
 *
 * Returns 1 when stored; 0 when refused (bad board, bad channel, or any rule above broken),
 * leaving an earlier configuration of the channel wholly in place.
 */
ZELK_API int32_t ZELK_CALL zelk_configure_channel(int32_t board, int32_t channel, int32_t mode,
                                                  int32_t mode_param, float mode_value,
                                                  float extra_value_1, float extra_value_2);

/*
 * Reads the channel's status byte; bit 7 (0x80) is the ready bit, bits 0 to 6 are passed
 * through unchanged.
 *
 * Returns 0 to 255 (0 also when the board's read failed); -1 when refused (bad board, bad
 * channel, or unconfigured channel).
 */
ZELK_API int32_t ZELK_CALL zelk_get_status(int32_t board, int32_t channel);

/*
 * Reads the channel's ready bit.
 *
 * Returns 1 when ready; 0 when not ready or the board's read failed; -1 when refused (bad
 * board, bad channel, or unconfigured channel).
 */
ZELK_API int32_t ZELK_CALL zelk_isready(int32_t board, int32_t channel);

/*
 * Reads the channel's 24-bit count. A ready channel is read in pairs of readings until two
 * agree, a bounded number of times; a channel that is not ready is read once.
 *
 * Returns the count, 0 to 16777215 (a byte whose read failed counts as 0); -1 when refused (bad
 * board, bad channel, or unconfigured channel) and -1 for "no stable count": the channel was
 * ready but its count would not hold still for two readings in a row within the bound.
 */
ZELK_API int32_t ZELK_CALL zelk_get_count(int32_t board, int32_t channel);

/*
 * Starts (or restarts) the channel: writes the control byte of its mode and parameter and
 * records the start time for the automatic cycle.
 *
 *   mode_param  -1 keeps the stored parameter; any value the channel's mode admits replaces it
 *               for this and every later start; any other value is ignored and the stored
 *               parameter is used.
 *
 * Returns 1 when started (also when the board's write failed); 0 when refused (bad board, bad
 * channel, or unconfigured channel).
 */
ZELK_API int32_t ZELK_CALL zelk_start(int32_t board, int32_t channel, int32_t mode_param);

/*
 * One step of the automatic cycle on one channel, never waiting:
 *   - ready: the count is read into *count_out and the channel is started again (a ready
 *     channel with no stable count leaves *count_out untouched and is started again);
 *   - not ready, started at most 20 ms ago: nothing happens;
 *   - not ready, started 21 ms ago or earlier: the channel is started again.
 * Call it as often as wanted; a freshly configured channel is started by its first step.
 *
 * Returns 1 when the step was made, whatever it did; only *count_out tells a delivered count
 * (never negative) from none, so preset it to -1. Returns -1 when refused (bad board, bad
 * channel, unconfigured channel, or null count_out), with *count_out untouched.
 */
ZELK_API int32_t ZELK_CALL zelk_auto_count_channel(int32_t board, int32_t channel,
                                                   int32_t *count_out);

/*
 * One automatic step (zelk_auto_count_channel) on each of the board's four channels in turn;
 * counts_out[i] receives channel i's delivered count and is untouched otherwise, also for an
 * unconfigured channel, which is skipped.
 *
 * Returns 1 when the four steps were made; -1 when refused (bad board or null counts_out),
 * with nothing done. The caller provides all four elements of counts_out.
 */
ZELK_API int32_t ZELK_CALL zelk_auto_counts_board(int32_t board, int32_t *counts_out);

/*
 * Where the board was found: the bus and slot numbers that the bridge SDK gave for it, and the
 * I/O base of its register window. What bus and slot mean is the SDK's: the Linux PCI-file
 * provider gives domain * 256 + bus and function * 32 + device; the simulator numbers its
 * devices from bus 1, slot 0. Nothing is read from the board.
 *
 * Returns 1 with the three values written; -1 when refused (bad board, or any pointer null),
 * with nothing written.
 */
ZELK_API int32_t ZELK_CALL zelk_board_location(int32_t board, int32_t *bus, int32_t *slot,
                                               int32_t *io_base);

/*
 * The version of the library that answers, counted as ZELK_VERSION counts it: MAJOR * 10000 +
 * MINOR * 100 + PATCH. A program compares it with ZELK_VERSION to learn whether the library it
 * loaded is the one it was built against (a machine may hold several copies); a library of the
 * same major version and a higher number offers every function of this header. Nothing is read
 * from a board; any time, also before the first discovery.
 *
 * Returns 10000 or more. No refusal.
 */
ZELK_API int32_t ZELK_CALL zelk_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_H */

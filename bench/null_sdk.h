/* SPDX-License-Identifier: MIT */
// A bridge SDK that does no work: every call succeeds at once, and every board's count holds
// still. Benchmarks link it in place of a real SDK so that what they time is the caller's own
// work. The bus holds `board_count()` counter boards, at SDK indices 0 up, all accepted by
// discovery.
#ifndef ZELK_BENCH_NULL_SDK_H
#define ZELK_BENCH_NULL_SDK_H

#include <cstdint>

namespace null_sdk {

constexpr uint32_t DEFAULT_BOARDS = 8;
constexpr uint8_t READY = 0x80;
constexpr uint8_t NOT_READY = 0x00;

// The bus as the benchmarks start it: DEFAULT_BOARDS boards, not ready, a still count.
void reset();

void set_board_count(uint32_t boards);
uint32_t board_count();

// The byte every status read answers.
void set_status_byte(uint8_t status);

// A moving count changes by one on every count-byte read, so no two readings ever agree.
void set_count_moving(bool moving);

// Calls of the six operations since the last reset, so a benchmark can show that two pieces of
// code make the same number of SDK calls.
uint64_t calls();

} // namespace null_sdk

#endif

/* SPDX-License-Identifier: MIT */
// Fuzzer bytes to a scenario, and a scenario back to bytes (for the seed corpus). Every byte
// string decodes to some valid scenario: missing bytes read as 0. Small values take one byte;
// rarer ones a marker byte and four raw bytes, so the fuzzer reaches both.
#ifndef ZELK_FUZZ_INPUT_DECODING_H
#define ZELK_FUZZ_INPUT_DECODING_H

#include "scenario.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

void decode(const uint8_t *data, size_t size, scenario *decoded);
std::vector<uint8_t> encode(const scenario &encoded);

} // namespace fuzzing

#endif

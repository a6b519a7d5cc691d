/* SPDX-License-Identifier: MIT */
// The doctor's own copy of the library: the core (zelk_core's sources) compiled into the tool a
// second time, its exported functions and its six SDK calls under names of their own
// (doctor_library_names.h), so that they meet neither libzelk.so.1 / zelk.dll, which the tool's
// other commands use, nor the provider. Its SDK calls go to the recording provider
// (recording_provider.h); its clock is the platform's tick counter; no loader hook runs it, so it
// discovers only when the doctor asks.
#ifndef ZELK_TOOLS_LINKED_LIBRARY_H
#define ZELK_TOOLS_LINKED_LIBRARY_H

#include <cstdint>

namespace zelk_tool {

// The copy's zelk_available_boards: discovery, as the library makes it.
int32_t linked_available_boards();

// The copy's zelk_board_location; false when it refuses.
bool linked_board_location(int32_t board, int32_t *bus, int32_t *slot, int32_t *io_base);

// What the copy does when it is unloaded: closes the boards its last discovery opened.
void linked_close_boards();

} // namespace zelk_tool

#endif

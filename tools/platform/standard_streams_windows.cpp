// SPDX-License-Identifier: MIT
// On Windows the SDK reaches the boards through handles of its own, never through the C
// library's descriptors, so a closed standard stream leaves no number for a board to take and
// a write to it fails alone.
#include "platform/standard_streams.h"

namespace zelk_tool {

void open_missing_standard_streams() {}

} // namespace zelk_tool

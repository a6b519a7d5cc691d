/* SPDX-License-Identifier: MIT */
// Standard input, output and error are always open while the tool runs. A program started with
// one of them closed (by a service manager, or `zelk boards >&- 2>&-`) would hand its number to
// the next file it opens, and its next message would be written into that file. So the tool
// opens the null device on each that is closed, as daemons do, before anything else.
#ifndef ZELK_TOOLS_STANDARD_STREAMS_H
#define ZELK_TOOLS_STANDARD_STREAMS_H

namespace zelk_tool {

// Opens the null device on each of descriptors 0 to 2 that is closed; leaves open ones alone.
void open_missing_standard_streams();

} // namespace zelk_tool

#endif

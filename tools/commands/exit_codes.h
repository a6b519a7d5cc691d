/* SPDX-License-Identifier: MIT */
// The tool's exit codes, the same for every command, and the table that --help and the README
// show. One place, so the two cannot drift apart.
#ifndef ZELK_TOOLS_EXIT_CODES_H
#define ZELK_TOOLS_EXIT_CODES_H

namespace zelk_tool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;        // the boards did not deliver
constexpr int EXIT_BAD_ARGUMENTS = 2; // a bad command line, board, channel or configuration
constexpr int EXIT_TIMEOUT = 3;       // a channel did not get ready in time
constexpr int EXIT_OUTPUT_LOST = 4;   // writing to standard output failed: data was lost

constexpr const char *EXIT_CODE_TABLE =
    "Exit codes (every command):\n"
    "  0  done\n"
    "  1  the boards did not deliver: none found, a count that would not hold still, or a\n"
    "     watch that delivered no count at all\n"
    "  2  bad arguments: the command line, a board, a channel or a configuration\n"
    "  3  timeout: the channel was not ready in time (read)\n"
    "  4  output lost: writing to standard output failed (a full disk, a closed pipe)\n"
    "Messages go to standard error.";

} // namespace zelk_tool

#endif

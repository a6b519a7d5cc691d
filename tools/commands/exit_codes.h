/* SPDX-License-Identifier: MIT */
// The tool's exit codes, the same for every command, and the one table of their meanings: the
// footer of every --help is made from it, the manual pages' EXIT STATUS is that footer (help2man
// reads --help), and a test holds the README's table and the pages to it.
#ifndef ZELK_TOOLS_EXIT_CODES_H
#define ZELK_TOOLS_EXIT_CODES_H

#include <string>

namespace zelk_tool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;        // the boards did not deliver
constexpr int EXIT_BAD_ARGUMENTS = 2; // a bad command line, board, channel or configuration
constexpr int EXIT_TIMEOUT = 3;       // a channel did not get ready in time
constexpr int EXIT_OUTPUT_LOST = 4;   // writing to standard output failed: data was lost

struct exit_code_meaning {
    int code;
    const char *meaning;
};

constexpr exit_code_meaning EXIT_CODE_MEANINGS[] = {
    {EXIT_OK, "done; also when the reader of a pipe closed it, having read what it wanted"},
    {EXIT_FAILED, "the boards did not deliver: none found, a count that would not hold still, or "
                  "a watch that delivered no count at all"},
    {EXIT_BAD_ARGUMENTS, "bad arguments: the command line, a board, a channel or a configuration"},
    {EXIT_TIMEOUT, "timeout: the channel was not ready in time (read)"},
    {EXIT_OUTPUT_LOST, "output lost: writing to standard output failed (a full disk, an I/O "
                       "error)"},
};

constexpr const char *EXIT_CODE_HEADING = "Exit status, the same for every command:";
constexpr const char *MESSAGES_NOTE = "Messages go to standard error.";

// The table as --help shows it, under its heading, each meaning wrapped to fit 100 columns.
std::string exit_code_table();

} // namespace zelk_tool

#endif

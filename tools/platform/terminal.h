/* SPDX-License-Identifier: MIT */
// What the tool needs to know about its standard output, and Ctrl-C. One small file per
// platform implements the first part (terminal_posix.cpp, terminal_windows.cpp).
#ifndef ZELK_TOOLS_TERMINAL_H
#define ZELK_TOOLS_TERMINAL_H

namespace zelk_tool {

// Whether standard output is a terminal that takes the cursor movements of a live table; on
// Windows this also switches the console to reading them.
bool output_is_live_terminal();

struct terminal_size {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal on standard output now; 80 x 24 when it cannot be told.
terminal_size output_terminal_size();

// Whether the terminal shows UTF-8: the locale's character set (POSIX) or the console's code
// page (Windows). Else a live table draws in ASCII.
bool terminal_shows_utf8();

// After this, a write to a pipe whose reader has gone fails as any failed write does (told, exit
// code 4) instead of ending the process silently by SIGPIPE. Nothing to do on Windows.
void report_closed_pipes();

// After this, Ctrl-C sets interrupted() instead of ending the process.
void catch_interrupt();
bool interrupted();

} // namespace zelk_tool

#endif

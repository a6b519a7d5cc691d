/* SPDX-License-Identifier: MIT */
// What the tool needs to know about its standard output, and Ctrl-C. One small file per
// platform implements the first part (terminal_posix.cpp, terminal_windows.cpp).
#ifndef ZELK_TOOLS_TERMINAL_H
#define ZELK_TOOLS_TERMINAL_H

namespace zelk_tool {

// Whether standard output is a terminal that takes the cursor movements of a live table: a
// terminal whose TERM is set and not "dumb" (POSIX), a console whose TERM is not "dumb" (Windows,
// where consoles set no TERM; this also switches the console to reading them). Anything else
// gets plain lines and no escape sequence at all. NO_COLOR does not enter into it: it concerns
// colour only, and the tool draws none.
bool output_is_live_terminal();

// Whether TERM names a terminal that takes escape sequences: set, not empty, not "dumb".
bool term_takes_escapes(const char *term);

struct terminal_size {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal on standard output now; 80 x 24 when it cannot be told.
terminal_size output_terminal_size();

// Whether the terminal shows UTF-8: the locale's character set (POSIX) or the console's code
// page (Windows). Else a live table draws in ASCII.
bool terminal_shows_utf8();

// After this, a write to a pipe whose reader has gone fails with EPIPE instead of ending the
// process by SIGPIPE, so the command can end its run in order (quietly, exit code 0; see
// standard_output.h). Nothing to do on Windows.
void report_closed_pipes();

// After this, Ctrl-C sets interrupted() instead of ending the process.
void catch_interrupt();
bool interrupted();

} // namespace zelk_tool

#endif

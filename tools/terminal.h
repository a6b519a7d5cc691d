// What the tool needs to know about its standard output, and Ctrl-C. One small file per
// platform implements the first part (terminal_posix.cpp, terminal_windows.cpp).
#ifndef ZELK_TOOLS_TERMINAL_H
#define ZELK_TOOLS_TERMINAL_H

namespace zelk_tool {

// Whether standard output is a terminal that takes the cursor movements of a live table; on
// Windows this also switches the console to reading them.
bool output_is_live_terminal();

// After this, Ctrl-C sets interrupted() instead of ending the process.
void catch_interrupt();
bool interrupted();

} // namespace zelk_tool

#endif

#include "terminal.h"

#include <windows.h>

namespace zelk_tool {

// Asks the console behind standard output afresh at each call, so a resized window or a changed
// code page shows at the next one. Where the handle is no console, the answers fall back to false
// or 80 x 24.
bool output_is_live_terminal() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || GetConsoleMode(output, &mode) == 0) {
        return false; // a file or a pipe
    }
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace zelk_tool

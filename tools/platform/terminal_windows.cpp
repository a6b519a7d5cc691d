// SPDX-License-Identifier: MIT
#include "platform/terminal.h"

#include <cstdlib>
#include <windows.h>

namespace zelk_tool {

bool output_is_live_terminal() {
    // Consoles set no TERM; a TERM of "dumb" all the same asks for plain text.
    const char *term = std::getenv("TERM");
    if (term != nullptr && !term_takes_escapes(term)) {
        return false;
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || GetConsoleMode(output, &mode) == 0) {
        return false; // a file or a pipe
    }
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

terminal_size output_terminal_size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) {
        return {};
    }
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
}

void report_closed_pipes() {}

bool terminal_shows_utf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}

} // namespace zelk_tool

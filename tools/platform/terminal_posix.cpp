// SPDX-License-Identifier: MIT
#include "platform/terminal.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zelk_tool {

bool output_is_live_terminal() {
    return isatty(STDOUT_FILENO) == 1 && term_takes_escapes(std::getenv("TERM"));
}

terminal_size output_terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return {};
    }
    return {size.ws_col, size.ws_row};
}

void report_closed_pipes() {
    (void)std::signal(SIGPIPE, SIG_IGN);
}

bool terminal_shows_utf8() {
    // Only the character type: the numeric locale stays "C", so numbers keep their points.
    (void)std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

} // namespace zelk_tool

// SPDX-License-Identifier: MIT
// exit_status_page: writes the EXIT STATUS section of the tool's manual pages, in help2man's
// include format, from the table that --help shows. Run by the build; never installed.
#include "commands/exit_codes.h"

#include <cstdio>

int main() {
    std::printf("[EXIT STATUS]\n");
    for (const zelk_tool::exit_code_meaning &entry : zelk_tool::EXIT_CODE_MEANINGS) {
        std::printf(".TP\n.B %d\n%s\n", entry.code, entry.meaning);
    }
    std::printf(".PP\n%s\n", zelk_tool::MESSAGES_NOTE);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// What TERM says of the terminal, read alike on every platform.
#include "platform/terminal.h"

#include <cstring>

namespace zelk_tool {

bool term_takes_escapes(const char *term) {
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

} // namespace zelk_tool

#include "terminal.h"

#include <unistd.h>

namespace zelk_tool {

bool output_is_live_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

} // namespace zelk_tool

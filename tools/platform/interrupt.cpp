// SPDX-License-Identifier: MIT
// Ctrl-C through the C library's SIGINT, which both POSIX systems and Windows consoles raise.
#include "platform/terminal.h"

#include <csignal>

namespace zelk_tool {

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

extern "C" void on_interrupt(int /*signal*/) {
    interrupt_seen = 1;
}

} // namespace

void catch_interrupt() {
    (void)std::signal(SIGINT, on_interrupt);
}

bool interrupted() {
    return interrupt_seen != 0;
}

} // namespace zelk_tool

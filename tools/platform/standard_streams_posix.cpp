// SPDX-License-Identifier: MIT
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelk_tool {

void open_missing_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower streams are open by now, so the lowest free number is this one. Not
        // close-on-exec: these are the streams a program started from here inherits.
        const int null_device = open("/dev/null", O_RDWR | O_NOCTTY);
        if (null_device >= 0 && null_device != stream) {
            (void)dup2(null_device, stream);
            (void)close(null_device);
        }
    }
}

} // namespace zelk_tool

// SPDX-License-Identifier: MIT
#include "conversation.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int SILENCE_MS = 60000;

void close_end(int &end) {
    if (end >= 0) {
        (void)close(end);
        end = -1;
    }
}

} // namespace

channel::channel() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) == 0) {
        read_end_ = ends[0];
        write_end_ = ends[1];
    }
}

channel::~channel() {
    hang_up();
}

void channel::say(const std::string &line) const {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(write_end_, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
}

std::string channel::hear() {
    for (;;) {
        const size_t newline = heard_.find('\n');
        if (newline != std::string::npos) {
            std::string line = heard_.substr(0, newline);
            heard_.erase(0, newline + 1);
            return line;
        }
        pollfd waiting{read_end_, POLLIN, 0};
        const int ready = poll(&waiting, 1, SILENCE_MS);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return "(nothing heard)";
        }
        char buffer[256];
        const ssize_t got = read(read_end_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return "(the channel ended)";
        }
        heard_.append(buffer, static_cast<size_t>(got));
    }
}

void channel::wait_for_the_end() {
    while (hear() != "(the channel ended)") {
    }
}

void channel::speak_only() {
    close_end(read_end_);
}

void channel::listen_only() {
    close_end(write_end_);
}

void channel::hang_up() {
    close_end(read_end_);
    close_end(write_end_);
}

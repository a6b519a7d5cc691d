// SPDX-License-Identifier: MIT
#include "platform/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zelk_tool {

namespace {

std::string problem;
bool reader_gone = false;

bool failed(int error) {
    if (problem.empty()) {
        problem = error != 0 ? std::strerror(error) : "the write did not complete";
        reader_gone = error == EPIPE;
    }
    return false;
}

} // namespace

bool write_output(const std::string &text) {
    if (!problem.empty()) {
        return false;
    }
    errno = 0;
    // A write that empties a full buffer can fail inside fwrite with the whole text buffered all
    // the same: the stream's error flag tells, and errno still holds why.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::ferror(stdout) != 0) {
        return failed(errno);
    }
    return true;
}

bool flush_output() {
    if (!problem.empty()) {
        return false;
    }
    errno = 0;
    // ferror also catches a failure of writes made around this file (doctor's std::cout goes
    // through the same C stream).
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return failed(errno);
    }
    return true;
}

std::string output_problem() {
    return problem;
}

bool output_reader_gone() {
    return reader_gone;
}

namespace {

constexpr int64_t FLUSH_PERIOD_NS = 100'000'000;

} // namespace

void batched_flush::wrote(int64_t elapsed_ns) {
    if (!pending_) {
        pending_ = true;
        due_ns_ = elapsed_ns + FLUSH_PERIOD_NS;
    }
}

bool batched_flush::round_done(int64_t elapsed_ns) {
    if (!pending_ || elapsed_ns < due_ns_) {
        return problem.empty();
    }
    pending_ = false;
    return flush_output();
}

// A busy watch flushes at its first round after the due time; only a watch with no round
// coming wakes for the flush, a period later.
int64_t batched_flush::next_ns() const {
    return pending_ ? due_ns_ + FLUSH_PERIOD_NS : std::numeric_limits<int64_t>::max();
}

} // namespace zelk_tool

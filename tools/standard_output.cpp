#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelk_tool {

namespace {

std::string problem;

bool failed(int error) {
    if (problem.empty()) {
        problem = error != 0 ? std::strerror(error) : "the write did not complete";
    }
    return false;
}

} // namespace

bool write_output(const std::string &text) {
    if (!problem.empty()) {
        return false;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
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

} // namespace zelk_tool

// SPDX-License-Identifier: MIT
#include "config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelk_sim {

namespace {

#ifdef _WIN32
// Windows has no FIFOs that open() reaches and no setuid programs.
constexpr int NO_WAIT_FLAGS = O_BINARY;
int close_file(int descriptor) {
    return _close(descriptor);
}
long read_some(int descriptor, char *buffer, size_t size) {
    return _read(descriptor, buffer, static_cast<unsigned int>(size));
}
#else
constexpr int NO_WAIT_FLAGS = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
int close_file(int descriptor) {
    return close(descriptor);
}
long read_some(int descriptor, char *buffer, size_t size) {
    return static_cast<long>(read(descriptor, buffer, size));
}
#endif

std::string refusal(const char *path, const std::string &why) {
    return std::string("ZELK_SIM_CONFIG: cannot read \"") + path + "\": " + why;
}

// The file's size when it is a regular file no larger than MOST_CONFIG_BYTES.
bool acceptable_size(int descriptor, const char *path, size_t &size, std::string &error) {
    struct stat facts {};
    if (fstat(descriptor, &facts) != 0) {
        error = refusal(path, std::strerror(errno));
        return false;
    }
    if ((facts.st_mode & S_IFMT) != S_IFREG) {
        error = refusal(path, (facts.st_mode & S_IFMT) == S_IFDIR ? "a folder, not a file"
                                                                  : "not a regular file");
        return false;
    }
    if (static_cast<unsigned long long>(facts.st_size) > MOST_CONFIG_BYTES) {
        error = refusal(path, "larger than " + std::to_string(MOST_CONFIG_BYTES) + " bytes");
        return false;
    }
    size = static_cast<size_t>(facts.st_size);
    return true;
}

} // namespace

const char *environment_value(const char *name) {
#if defined(_WIN32)
    const char *value = std::getenv(name);
#else
    const char *value = secure_getenv(name);
#endif
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

bool read_config_file(const char *path, std::string &text, std::string &error) {
    const int descriptor = open(path, O_RDONLY | NO_WAIT_FLAGS);
    if (descriptor < 0) {
        error = refusal(path, std::strerror(errno));
        return false;
    }
    size_t size = 0;
    bool accepted = acceptable_size(descriptor, path, size, error);
    // One byte more than the size, to see a file that grew meanwhile.
    std::vector<char> buffer(size + 1);
    size_t done = 0;
    while (accepted && done < buffer.size()) {
        const long got = read_some(descriptor, buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = refusal(path, std::strerror(errno));
            accepted = false;
        } else if (got == 0) {
            break;
        } else {
            done += static_cast<size_t>(got);
        }
    }
    (void)close_file(descriptor);
    if (accepted && done > size) {
        error = refusal(path, "it changed while it was read");
        accepted = false;
    }
    if (accepted) {
        text.assign(buffer.data(), done);
    }
    return accepted;
}

} // namespace zelk_sim

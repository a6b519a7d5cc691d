// SPDX-License-Identifier: MIT
#include "sysfs/sysfs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool offset_fits(uint64_t offset, size_t size) {
    constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= largest && size <= largest - offset;
}

// The first descriptor a file of the backend may take. A process started with standard input,
// output or error closed (a daemon, `zelk boards >&-`) would get one of 0 to 2 for the next
// file it opens, and every later printf would then be written into that file: into a board's
// registers, for resource2. So a descriptor below it is moved up at once.
constexpr int FIRST_OWN_DESCRIPTOR = 3;

// `opened` itself when it failed (-1) or lies above the standard streams, else a close-on-exec
// copy above them with `opened` closed; -1, with errno set, when no descriptor is free.
int above_standard_streams(int opened) {
    if (opened < 0 || opened >= FIRST_OWN_DESCRIPTOR) {
        return opened;
    }
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, FIRST_OWN_DESCRIPTOR);
    const int reason = errno;
    (void)close(opened);
    errno = reason;
    return moved;
}

} // namespace

bool sysfs_root_from_variable() {
    const char *chosen = secure_getenv(SYSFS_ROOT_VARIABLE);
    return chosen != nullptr && *chosen != '\0';
}

const char *sysfs_root() {
    return sysfs_root_from_variable() ? secure_getenv(SYSFS_ROOT_VARIABLE) : DEFAULT_SYSFS_ROOT;
}

bool sysfs_root_variable_ignored() {
    const char *set = std::getenv(SYSFS_ROOT_VARIABLE);
    return set != nullptr && *set != '\0' && secure_getenv(SYSFS_ROOT_VARIABLE) == nullptr;
}

sysfs_problem device_file_path(const char *root, const char *device, const char *file,
                               sysfs_file kind, char *path, size_t size) {
    const int length = std::snprintf(path, size, "%s/%s/%s", root, device, file);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        return problem_of(sysfs_path_too_long, kind);
    }
    return SYSFS_NO_PROBLEM;
}

sysfs_problem read_descriptor_at(int descriptor, sysfs_file kind, uint64_t offset, void *buffer,
                                 size_t size) {
    if (!offset_fits(offset, size)) {
        return problem_of(sysfs_short_read, kind);
    }
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got =
            pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return problem_from_errno(kind, errno);
        }
        if (got == 0) {
            return problem_of(sysfs_short_read, kind);
        }
        done += static_cast<size_t>(got);
    }
    return SYSFS_NO_PROBLEM;
}

sysfs_problem write_descriptor_at(int descriptor, sysfs_file kind, uint64_t offset,
                                  const void *buffer, size_t size) {
    if (!offset_fits(offset, size)) {
        return problem_of(sysfs_short_write, kind);
    }
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t put =
            pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return problem_from_errno(kind, errno);
        }
        if (put == 0) {
            return problem_of(sysfs_short_write, kind);
        }
        done += static_cast<size_t>(put);
    }
    return SYSFS_NO_PROBLEM;
}

sysfs_problem open_regular_file(const char *path, sysfs_file kind, int flags, int *descriptor) {
    const int opened =
        above_standard_streams(open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (opened < 0) {
        return errno == EISDIR ? problem_of(sysfs_not_regular, kind)
                               : problem_from_errno(kind, errno);
    }
    struct stat facts {};
    if (fstat(opened, &facts) != 0) {
        const int reason = errno;
        (void)close(opened);
        return problem_from_errno(kind, reason);
    }
    if (!S_ISREG(facts.st_mode)) {
        (void)close(opened);
        return problem_of(sysfs_not_regular, kind);
    }
    *descriptor = opened;
    return SYSFS_NO_PROBLEM;
}

sysfs_problem read_file_at(const char *path, sysfs_file kind, uint64_t offset, void *buffer,
                           size_t size) {
    int descriptor = -1;
    const sysfs_problem opened = open_regular_file(path, kind, O_RDONLY, &descriptor);
    if (is_problem(opened)) {
        return opened;
    }
    const sysfs_problem problem = read_descriptor_at(descriptor, kind, offset, buffer, size);
    (void)close(descriptor);
    return problem;
}

sysfs_problem read_text_file(const char *path, sysfs_file kind, char *text, size_t size) {
    if (size == 0) {
        return problem_of(sysfs_bad_argument, kind);
    }
    text[0] = '\0';
    int descriptor = -1;
    const sysfs_problem opened = open_regular_file(path, kind, O_RDONLY, &descriptor);
    if (is_problem(opened)) {
        return opened;
    }
    size_t done = 0;
    sysfs_problem problem = SYSFS_NO_PROBLEM;
    while (done < size - 1) {
        const ssize_t got = read(descriptor, text + done, size - 1 - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = problem_from_errno(kind, errno);
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    (void)close(descriptor);
    text[done] = '\0';
    return problem;
}

#include "sdk/sysfs/sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Chooses the devices folder and does the backend's file access, turning each failed call into a
// sysfs_problem. read_file_at and read_text_file open through open_regular_file and close the
// descriptor themselves, while read_descriptor_at and write_descriptor_at work on a descriptor
// that stays the caller's. Those two check the range with offset_fits before their loops, so the
// casts to off_t in them cannot overflow.
bool offset_fits(uint64_t offset, size_t size) {
    constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    // Subtracting avoids the wrap that offset + size could have, and is itself valid only after
    // the first test. With offset == largest, a size of 1 fails because 1 > 0.
    return offset <= largest && size <= largest - offset;
}

} // namespace

bool sysfs_root_from_variable() {
    const char *chosen = secure_getenv(SYSFS_ROOT_VARIABLE);
    return chosen != nullptr && *chosen != '\0';
}

const char *sysfs_root() {
    // The text belongs to the environment, so the pointer holds only until the variable is
    // changed.
    return sysfs_root_from_variable() ? secure_getenv(SYSFS_ROOT_VARIABLE) : DEFAULT_SYSFS_ROOT;
}

bool sysfs_root_variable_ignored() {
    const char *set = std::getenv(SYSFS_ROOT_VARIABLE);
    // getenv still sees a variable that secure_getenv hides, and that difference is the answer.
    return set != nullptr && *set != '\0' && secure_getenv(SYSFS_ROOT_VARIABLE) == nullptr;
}

sysfs_problem device_file_path(const char *root, const char *device, const char *file,
                               sysfs_file kind, char *path, size_t size) {
    const int length = std::snprintf(path, size, "%s/%s/%s", root, device, file);
    // snprintf returns the length the whole path needs without its terminator, so a length equal
    // to `size` is already cut.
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
        // End of file; going on would loop forever. Reading 4 bytes at offset 62 of a 64-byte file
        // gets 2, then 0, and ends here with the buffer partly filled.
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
        // Bytes written by earlier rounds stay written when a later one fails.
        if (put == 0) {
            return problem_of(sysfs_short_write, kind);
        }
        done += static_cast<size_t>(put);
    }
    return SYSFS_NO_PROBLEM;
}

sysfs_problem read_file_at(const char *path, sysfs_file kind, uint64_t offset, void *buffer,
                           size_t size) {
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return problem_from_errno(kind, errno);
    }
    const sysfs_problem problem = read_descriptor_at(descriptor, kind, offset, buffer, size);
    (void)close(descriptor);
    return problem;
}

sysfs_problem read_text_file(const char *path, sysfs_file kind, char *text, size_t size) {
    if (size == 0) {
        return problem_of(sysfs_bad_argument, kind);
    }
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return problem_from_errno(kind, errno);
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

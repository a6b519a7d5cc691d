// SPDX-License-Identifier: MIT
#include "sysfs/board_lock.h"

#include "sysfs/sysfs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t LOCKS_TEXT_SIZE = 65536;
constexpr size_t PROC_PATH_SIZE = 64;

constexpr size_t LOCK_LINE_WORDS = 6; // "1:" POSIX ADVISORY WRITE PID MAJOR:MINOR:INODE

// Splits a line into its first words, each copied into `words`; returns how many it found.
size_t split_words(const char *line, char (*words)[32], size_t most) {
    size_t found = 0;
    while (found < most) {
        line += std::strspn(line, " \t");
        const size_t length = std::strcspn(line, " \t\n");
        if (length == 0 || length >= sizeof words[0]) {
            break;
        }
        std::memcpy(words[found], line, length);
        words[found][length] = '\0';
        line += length;
        ++found;
    }
    return found;
}

// "00:1b:9876": the file system's device numbers in hexadecimal, then the inode.
bool parse_file_field(const char *text, file_identity *file) {
    char *end = nullptr;
    const unsigned long major_number = std::strtoul(text, &end, 16);
    if (*end != ':') {
        return false;
    }
    const unsigned long minor_number = std::strtoul(end + 1, &end, 16);
    if (*end != ':') {
        return false;
    }
    const unsigned long long inode = std::strtoull(end + 1, &end, 10);
    if (*end != '\0') {
        return false;
    }
    *file = {static_cast<uint64_t>(makedev(static_cast<unsigned int>(major_number),
                                           static_cast<unsigned int>(minor_number))),
             inode};
    return true;
}

// One line of /proc/locks: "1: POSIX  ADVISORY  WRITE 4242 00:1b:9876 0 EOF". Lines of
// waiters ("1: -> POSIX ...") and other lock types do not name a holder: a flock does not stand
// in the way of a record lock, and the lock of an open file (OFDLCK) names no process (-1).
bool line_names_holder(const char *line, const file_identity &file, int32_t *pid) {
    char words[LOCK_LINE_WORDS][32];
    if (split_words(line, words, LOCK_LINE_WORDS) != LOCK_LINE_WORDS ||
        std::strcmp(words[1], "POSIX") != 0 || std::strcmp(words[3], "WRITE") != 0) {
        return false;
    }
    file_identity locked{};
    char *end = nullptr;
    const long holder = std::strtol(words[4], &end, 10);
    if (*end != '\0' || holder < 0 || !parse_file_field(words[5], &locked) ||
        locked.device != file.device || locked.inode != file.inode) {
        return false;
    }
    *pid = static_cast<int32_t>(holder);
    return true;
}

void read_command_name(int32_t pid, char *command, size_t size) {
    command[0] = '\0';
    char path[PROC_PATH_SIZE];
    (void)std::snprintf(path, sizeof path, "/proc/%" PRId32 "/comm", pid);
    if (is_problem(read_text_file(path, sysfs_file_none, command, size))) {
        command[0] = '\0';
        return;
    }
    command[std::strcspn(command, "\n")] = '\0';
}

} // namespace

sysfs_problem open_board_file(const char *path, int *descriptor, file_identity *identity) {
    int opened = -1;
    const sysfs_problem problem = open_regular_file(path, sysfs_file_resource2, O_RDWR, &opened);
    if (is_problem(problem)) {
        return problem;
    }
    struct stat facts {};
    if (fstat(opened, &facts) != 0) {
        const int reason = errno;
        (void)close(opened);
        return problem_from_errno(sysfs_file_resource2, reason);
    }
    *identity = {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
    *descriptor = opened;
    return SYSFS_NO_PROBLEM;
}

sysfs_problem lock_board_file(int descriptor) {
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET; // from offset 0 (l_start) to the end, however long (l_len 0)
    while (fcntl(descriptor, F_SETLK, &whole_file) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EACCES || errno == EAGAIN ? problem_of(sysfs_busy, sysfs_file_resource2)
                                                  : SYSFS_NO_PROBLEM;
    }
    return SYSFS_NO_PROBLEM;
}

bool find_lock_holder(const char *locks_text, const file_identity &file, lock_holder *holder) {
    for (const char *line = locks_text; *line != '\0';) {
        int32_t pid = 0;
        if (line_names_holder(line, file, &pid)) {
            holder->pid = pid;
            holder->command[0] = '\0';
            return true;
        }
        const char *end = std::strchr(line, '\n');
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return false;
}

bool lock_holder_of(const file_identity &file, lock_holder *holder) {
    char locks_text[LOCKS_TEXT_SIZE];
    if (is_problem(read_text_file("/proc/locks", sysfs_file_none, locks_text, sizeof locks_text)) ||
        !find_lock_holder(locks_text, file, holder)) {
        return false;
    }
    if (holder->pid > 0) {
        read_command_name(holder->pid, holder->command, sizeof holder->command);
    }
    return true;
}

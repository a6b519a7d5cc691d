// SPDX-License-Identifier: MIT
#include "board_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool lock_file(const std::string &path) {
    const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    return descriptor >= 0 && fcntl(descriptor, F_SETLK, &whole_file) == 0;
}

} // namespace

board_holder::board_holder(const std::string &path) {
    int report[2];
    int release[2];
    if (pipe(report) != 0 || pipe(release) != 0) {
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        (void)close(report[0]);
        (void)close(release[1]);
        const char answer = lock_file(path) ? 'y' : 'n';
        (void)write(report[1], &answer, 1);
        char ignored = 0;
        (void)read(release[0], &ignored, 1); // returns when the parent closes its end
        _exit(0);
    }
    (void)close(report[1]);
    (void)close(release[0]);
    release_ = release[1];
    char answer = 'n';
    held_ = child_ > 0 && read(report[0], &answer, 1) == 1 && answer == 'y';
    (void)close(report[0]);
}

board_holder::~board_holder() {
    if (release_ >= 0) {
        (void)close(release_);
    }
    if (child_ > 0) {
        int status = 0;
        (void)waitpid(child_, &status, 0);
    }
}

// Another program that holds a board: a child process that opens the board's resource2 and takes
// its lock as the backend does, and keeps both until the holder is destroyed. It opens the file
// itself rather than through the backend, whose tables (and so the parent's own open boards) a
// forked child would inherit.
#ifndef ZELK_TESTS_SYSFS_BOARD_HOLDER_H
#define ZELK_TESTS_SYSFS_BOARD_HOLDER_H

#include <sys/types.h>

#include <string>

class board_holder {
public:
    // Locks the resource2 file at `path`; held() tells whether the child managed to.
    explicit board_holder(const std::string &path);
    ~board_holder();
    board_holder(const board_holder &) = delete;
    board_holder &operator=(const board_holder &) = delete;

    bool held() const { return held_; }
    pid_t pid() const { return child_; }

private:
    pid_t child_ = -1;
    int release_ = -1; // closing it ends the child
    bool held_ = false;
};

#endif

/* SPDX-License-Identifier: MIT */
// Lines between a test and the processes it forks (without exec): each channel is a pipe, both
// ends close-on-exec so that the programs a test starts inherit neither. A forked process keeps
// the ends it uses and closes the others, so that a reader hears the end of a channel once
// every writer has hung up.
#ifndef ZELK_TESTS_PROCESS_CONVERSATION_H
#define ZELK_TESTS_PROCESS_CONVERSATION_H

#include <string>

class channel {
public:
    channel();
    ~channel();
    channel(const channel &) = delete;
    channel &operator=(const channel &) = delete;

    void say(const std::string &line) const;
    // The next line, without its newline; "(the channel ended)" when every writer hung up, and
    // "(nothing heard)" after a minute of silence, so that a fault fails the test rather than
    // hanging it.
    std::string hear();
    // Waits until every writer has hung up.
    void wait_for_the_end();

    // This process only writes to the channel, or only reads it, or neither.
    void speak_only();
    void listen_only();
    void hang_up();

private:
    int read_end_ = -1;
    int write_end_ = -1;
    std::string heard_;
};

#endif

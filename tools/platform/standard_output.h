/* SPDX-License-Identifier: MIT */
// Standard output, every write checked. A write the system refuses is remembered with its reason;
// after it nothing more is written. A full disk or an I/O error loses data: the command says so
// and ends with EXIT_OUTPUT_LOST, so data lost is never reported as done. A pipe whose reader has
// gone (`zelk watch | head -1`) lost nothing the reader wanted: the command ends quietly.
#ifndef ZELK_TOOLS_STANDARD_OUTPUT_H
#define ZELK_TOOLS_STANDARD_OUTPUT_H

#include <cstdint>
#include <string>

namespace zelk_tool {

// Writes `text`; false when this or an earlier write or flush failed.
bool write_output(const std::string &text);

// Hands what is buffered to the system; false when it, or anything before it, failed.
bool flush_output();

// Why output failed ("No space left on device"), "" while it has not.
std::string output_problem();

// Whether output failed because the reader of the pipe closed it (EPIPE).
bool output_reader_gone();

// When rows written as they come are handed to the system: at the first round 100 ms after the
// first one not yet handed over, 200 ms at most. A reader of the pipe or the file sees each row
// that soon, and a watch of thousands of counts a second makes ten writes a second.
class batched_flush {
public:
    void wrote(int64_t elapsed_ns);
    // Flushes when the time has come; false when output has failed.
    bool round_done(int64_t elapsed_ns);
    // When round_done next has something to do.
    int64_t next_ns() const;

private:
    bool pending_ = false;
    int64_t due_ns_ = 0;
};

} // namespace zelk_tool

#endif

// Standard output, every write checked. A write the system refuses (a full disk, a closed pipe)
// is remembered with its reason; after it nothing more is written, and the command ends with
// EXIT_OUTPUT_LOST, so data lost is never reported as done.
#ifndef ZELK_TOOLS_STANDARD_OUTPUT_H
#define ZELK_TOOLS_STANDARD_OUTPUT_H

#include <string>

namespace zelk_tool {

// Writes `text`; false when this or an earlier write or flush failed.
bool write_output(const std::string &text);

// Hands what is buffered to the system; false when it, or anything before it, failed.
bool flush_output();

// Why output failed ("No space left on device"), "" while it has not.
std::string output_problem();

} // namespace zelk_tool

#endif

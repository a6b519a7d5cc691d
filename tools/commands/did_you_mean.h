/* SPDX-License-Identifier: MIT */
// The name a user most likely meant by a command or option the tool does not know: "bords" for
// boards, "--durations" for --duration, "--dur" for --duration.
#ifndef ZELK_TOOLS_DID_YOU_MEAN_H
#define ZELK_TOOLS_DID_YOU_MEAN_H

#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

// The one name of `names` that `given` is a typing slip of (a letter left out, added, changed
// or two swapped: one slip for a short name, two from six letters on), or of which it is the
// start; nothing when no name, or more than one equally, fits.
std::optional<std::string> closest_name(const std::string &given,
                                        const std::vector<std::string> &names);

} // namespace zelk_tool

#endif

// SPDX-License-Identifier: MIT
#include "scripted_answers.h"

namespace zelk_sim {

uint8_t scripted_bytes::answer() {
    const uint8_t byte = bytes_[next_];
    if (next_ + 1 < bytes_.size()) {
        ++next_;
    }
    return byte;
}

} // namespace zelk_sim

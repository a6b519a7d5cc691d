// SPDX-License-Identifier: MIT
#include "clock_statement.h"

#include "bus_description.h"
#include "statement_words.h"

namespace zelk_sim {

void parse_clock(const std::vector<std::string> &words, clock_entry &clock) {
    const char *usage = "expected \"clock virtual START\" or \"clock steps MS...\"";
    if (words.size() < 3) {
        throw statement_error{usage};
    }
    if (words[1] == "virtual") {
        expect_words(words, 3, "clock virtual START");
        clock.virtual_start = number(words[2], "tick count", UINT32_MAX);
    } else if (words[1] == "steps") {
        std::vector<uint32_t> steps;
        for (size_t word = 2; word < words.size(); ++word) {
            steps.push_back(number(words[word], "step", UINT32_MAX));
        }
        clock.steps = steps;
    } else {
        throw statement_error{std::string(usage) + ", not " + quoted(words[1])};
    }
}

} // namespace zelk_sim

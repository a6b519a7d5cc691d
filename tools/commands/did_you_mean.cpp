// SPDX-License-Identifier: MIT
#include "commands/did_you_mean.h"

#include <algorithm>

namespace zelk_tool {

namespace {

// Names from this long take two slips; shorter ones one.
constexpr size_t TWO_SLIPS_FROM = 6;
// A start this short names too much to mean one thing.
constexpr size_t SHORTEST_START = 2;

// Slips between the two: letters left out, added or changed, and neighbours swapped.
size_t slips(const std::string &from, const std::string &to) {
    const size_t rows = from.size() + 1;
    const size_t columns = to.size() + 1;
    std::vector<size_t> cost(rows * columns, 0);
    const auto at = [columns, &cost](size_t row, size_t column) -> size_t & {
        return cost[row * columns + column];
    };
    for (size_t row = 0; row < rows; ++row) {
        at(row, 0) = row;
    }
    for (size_t column = 0; column < columns; ++column) {
        at(0, column) = column;
    }
    for (size_t row = 1; row < rows; ++row) {
        for (size_t column = 1; column < columns; ++column) {
            const size_t changed = from[row - 1] == to[column - 1] ? 0 : 1;
            at(row, column) = std::min({at(row - 1, column) + 1, at(row, column - 1) + 1,
                                        at(row - 1, column - 1) + changed});
            if (row > 1 && column > 1 && from[row - 1] == to[column - 2] &&
                from[row - 2] == to[column - 1]) {
                at(row, column) = std::min(at(row, column), at(row - 2, column - 2) + 1);
            }
        }
    }
    return at(rows - 1, columns - 1);
}

// Compares the names without the dashes of an option, which every one of them shares.
std::string bare(const std::string &name) {
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

} // namespace

std::optional<std::string> closest_name(const std::string &given,
                                        const std::vector<std::string> &names) {
    const std::string word = bare(given);
    if (word.empty()) {
        return std::nullopt;
    }
    const size_t allowed = word.size() >= TWO_SLIPS_FROM ? 2 : 1;
    std::optional<std::string> best;
    size_t best_slips = allowed + 1;
    bool tied = false;
    for (const std::string &name : names) {
        const std::string candidate = bare(name);
        const bool start = word.size() >= SHORTEST_START && candidate.size() > word.size() &&
                           candidate.compare(0, word.size(), word) == 0;
        const size_t distance = start ? 1 : slips(word, candidate);
        if (distance < best_slips) {
            best = name;
            best_slips = distance;
            tied = false;
        } else if (distance == best_slips && best && *best != name) {
            tied = true;
        }
    }
    if (!best || best_slips > allowed || tied) {
        return std::nullopt;
    }
    return best;
}

} // namespace zelk_tool

// SPDX-License-Identifier: MIT
#include "call_selection.h"

#include "simulator/statement_words.h"

#include <algorithm>
#include <sstream>

namespace zelk_sim {

namespace {

constexpr uint32_t LARGEST_CALL_NUMBER = 0x7FFFFFFF;
constexpr size_t PERIOD_WORDS = 3; // of every P

std::vector<uint32_t> listed_numbers(const std::string &list) {
    std::vector<uint32_t> numbers;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const uint32_t call = number(item, "call number", LARGEST_CALL_NUMBER);
        if (call == 0) {
            throw statement_error{"calls are counted from 1"};
        }
        numbers.push_back(call);
    }
    if (numbers.empty() || list.back() == ',') {
        throw statement_error{"expected call numbers such as 2 or 1,3,5"};
    }
    return numbers;
}

bool period_follows(const std::vector<std::string> &words, size_t at) {
    return at + PERIOD_WORDS <= words.size() && words[at] == "of" && words[at + 1] == "every";
}

// The list at words[at], and "of every P" after it when it is there; how many words it took.
call_selection selection_at(const std::vector<std::string> &words, size_t at, size_t &taken) {
    std::vector<uint32_t> numbers = listed_numbers(words[at]);
    taken = 1;
    uint32_t period = 0;
    if (period_follows(words, at + 1)) {
        period = number(words[at + 3], "period", LARGEST_CALL_NUMBER);
        const uint32_t highest = *std::max_element(numbers.begin(), numbers.end());
        if (period == 0 || highest > period) {
            throw statement_error{"every call number must lie within the period of " +
                                  excerpt(words[at + 3]) + " calls"};
        }
        taken += PERIOD_WORDS;
    }
    return {std::move(numbers), period};
}

} // namespace

std::function<bool()> call_selection::as_selector() const {
    return [selection = *this]() mutable { return selection.select_next(); };
}

bool call_selection::select_next() {
    ++counted_;
    if (numbers_.empty()) {
        return true;
    }
    const uint64_t number = period_ == 0 ? counted_ : (counted_ - 1) % period_ + 1;
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end();
}

std::optional<call_selection> take_calls(std::vector<std::string> &words) {
    const auto clause = std::find(words.begin(), words.end(), "calls");
    if (clause == words.end()) {
        return std::nullopt;
    }
    const auto at = static_cast<size_t>(clause - words.begin());
    if (at + 1 >= words.size()) {
        throw statement_error{"expected call numbers after \"calls\""};
    }
    size_t taken = 0;
    call_selection selection = selection_at(words, at + 1, taken);
    words.erase(clause, clause + 1 + static_cast<std::ptrdiff_t>(taken));
    return selection;
}

call_selection call_numbers(const std::vector<std::string> &words, const std::string &usage) {
    if (words.empty()) {
        throw statement_error{usage};
    }
    size_t taken = 0;
    call_selection selection = selection_at(words, 0, taken);
    if (taken != words.size()) {
        throw statement_error{usage};
    }
    return selection;
}

} // namespace zelk_sim

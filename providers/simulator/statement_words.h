/* SPDX-License-Identifier: MIT */
// What every statement's parser shares: the error a statement that does not hold throws, and
// the checks of its words. The text's parser turns the error into "line N: ...".
#ifndef ZELK_SIM_STATEMENT_WORDS_H
#define ZELK_SIM_STATEMENT_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk_sim {

// The words of one line of the language, up to a `#` that starts a comment.
std::vector<std::string> words_of(const std::string &line);

// A statement that does not hold: what is wrong with it, for the message.
struct statement_error {
    std::string text;
};

// A decimal or 0x-prefixed number no greater than `highest`, told in the word's own base.
uint32_t number(const std::string &word, const char *what, uint32_t highest);

// A number, or `*` for every one (EVERY).
int32_t index_or_every(const std::string &word, const char *what, uint32_t highest);

// Throws with the statement's usage unless it has exactly `count` words.
void expect_words(const std::vector<std::string> &words, size_t count, const char *usage);

} // namespace zelk_sim

#endif

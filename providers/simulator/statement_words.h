/* SPDX-License-Identifier: MIT */
// The words of the bus language, and what every statement's parser shares: the error a
// statement that does not hold throws, the reading of its numbers, and outside text as a
// message quotes it. The text's parser turns the error into "line N: ...".
#ifndef ZELK_SIM_STATEMENT_WORDS_H
#define ZELK_SIM_STATEMENT_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk_sim {

// -1 in a statement's index, board, channel or offset: every one (`*`).
constexpr int32_t EVERY = -1;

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

// Outside text (a word of a configuration file, a variable's value) as a message shows it: at
// most ZELK_SIM_MAX_QUOTED_CHARACTERS characters, anything unprintable, a quote or a backslash
// as \xNN.
std::string excerpt(const std::string &word);

// The same in double quotes.
std::string quoted(const std::string &word);

// A number in hexadecimal, as messages write register values: 0x2C.
std::string hex(uint32_t value);

} // namespace zelk_sim

#endif

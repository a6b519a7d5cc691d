// SPDX-License-Identifier: MIT
#include "statement_words.h"

#include "simulator_limits.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace zelk_sim {

namespace {

bool hexadecimal(const std::string &word) {
    return word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
}

} // namespace

std::vector<std::string> words_of(const std::string &line) {
    std::istringstream stream(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

std::string excerpt(const std::string &word) {
    std::string shown;
    size_t characters = 0;
    for (const char character : word) {
        if (characters == ZELK_SIM_MAX_QUOTED_CHARACTERS) {
            shown += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown += character;
        } else {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
        ++characters;
    }
    return shown;
}

std::string quoted(const std::string &word) {
    return "\"" + excerpt(word) + "\"";
}

std::string hex(uint32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

uint32_t number(const std::string &word, const char *what, uint32_t highest) {
    const bool hex_word = hexadecimal(word);
    const char *first = word.data() + (hex_word ? 2 : 0);
    const char *last = word.data() + word.size();
    uint32_t value = 0;
    const auto [end, failure] = std::from_chars(first, last, value, hex_word ? 16 : 10);
    const bool digits_only = end == last && first != last;
    const bool too_large = failure == std::errc::result_out_of_range;
    if ((failure != std::errc() && !too_large) || !digits_only) {
        throw statement_error{std::string(what) + " " + quoted(word) + " is not a number"};
    }
    if (too_large || value > highest) {
        throw statement_error{std::string(what) + " " + excerpt(word) + " is above " +
                              (hex_word ? hex(highest) : std::to_string(highest))};
    }
    return value;
}

int32_t index_or_every(const std::string &word, const char *what, uint32_t highest) {
    if (word == "*") {
        return EVERY;
    }
    return static_cast<int32_t>(number(word, what, highest));
}

} // namespace zelk_sim

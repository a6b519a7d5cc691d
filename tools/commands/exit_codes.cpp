// SPDX-License-Identifier: MIT
#include "commands/exit_codes.h"

namespace zelk_tool {

namespace {

constexpr size_t LINE_WIDTH = 100;
constexpr const char *MEANING_INDENT = "     "; // "  0  " and the lines that go on from it

// Adds `words` to `text` line by line, no line longer than LINE_WIDTH.
void append_wrapped(std::string &text, const std::string &words) {
    size_t line_length = std::string(MEANING_INDENT).size();
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) {
            end = words.size();
        }
        const std::string word = words.substr(at, end - at);
        if (line_length + 1 + word.size() > LINE_WIDTH && at > 0) {
            text += std::string("\n") + MEANING_INDENT;
            line_length = std::string(MEANING_INDENT).size();
        } else if (at > 0) {
            text += ' ';
            ++line_length;
        }
        text += word;
        line_length += word.size();
        at = end + 1;
    }
}

} // namespace

std::string exit_code_table() {
    std::string text = std::string(EXIT_CODE_HEADING) + "\n";
    for (const exit_code_meaning &entry : EXIT_CODE_MEANINGS) {
        text += "  " + std::to_string(entry.code) + "  ";
        append_wrapped(text, entry.meaning);
        text += "\n";
    }
    return text + MESSAGES_NOTE + "\n";
}

} // namespace zelk_tool

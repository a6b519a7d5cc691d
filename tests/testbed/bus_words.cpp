// SPDX-License-Identifier: MIT
// zelk_bus_words: the words of the bus language, from the tables of statements the parsers read.
//
//   zelk_bus_words dictionary FIXED OUT   writes OUT, the fuzzer's dictionary: the lines of FIXED
//                                         (the steps and values worth meeting), then every
//                                         keyword of the test bed's dialect, whole statement
//                                         names first, so that a mutation inserts a word that
//                                         parses
//   zelk_bus_words own                    prints the name of each statement the test bed has and
//                                         the user's dialect lacks, one a line: what no installed
//                                         file may hold
#include "simulator/statement_words.h"
#include "simulator/user_statements.h"
#include "testbed/testbed_statements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using words = std::vector<std::string>;

void add(words &found, const std::string &word) {
    if (!word.empty() && std::find(found.begin(), found.end(), word) == found.end()) {
        found.push_back(word);
    }
}

// The keywords a statement of `form` is written with: its name, whole and word by word, and the
// lower-case words of its usage ("ramp|wander" gives both, "[of every P]" gives "of every").
void keywords(const zelk_sim::statement_form &form, words &found) {
    const words name = zelk_sim::words_of(form.name);
    if (name.size() > 1) {
        add(found, std::string(form.name) + " ");
    }
    for (const std::string &word : name) {
        add(found, word + " ");
    }
    std::string run; // lower-case words in a row
    for (const std::string &token : zelk_sim::words_of(form.arguments)) {
        std::string plain = token;
        std::replace_if(
            plain.begin(), plain.end(),
            [](char character) { return std::strchr("[],.|", character) != nullptr; }, ' ');
        const bool alternatives = token.find('|') != std::string::npos;
        for (const std::string &part : zelk_sim::words_of(plain)) {
            const bool keyword = part[0] >= 'a' && part[0] <= 'z';
            if (!keyword || alternatives) {
                add(found, run.empty() ? run : run + " ");
                run.clear();
            }
            if (keyword && alternatives) {
                add(found, part);
            } else if (keyword) {
                run += (run.empty() ? "" : " ") + part;
            }
        }
    }
    add(found, run.empty() ? run : run + " ");
}

// A dictionary entry's value: printable ASCII as it is, a quote, a backslash and anything else as
// \xNN.
std::string escaped(const std::string &word) {
    std::string text;
    for (const char character : word) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += character;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            text += code;
        }
    }
    return text;
}

int dictionary(const char *fixed_path, const char *out_path) {
    std::ifstream fixed(fixed_path);
    if (!fixed) {
        std::fprintf(stderr, "zelk_bus_words: cannot read %s\n", fixed_path);
        return 1;
    }
    std::ofstream out(out_path, std::ios::trunc);
    size_t entries = 0;
    std::string line;
    while (std::getline(fixed, line)) {
        if (!line.empty() && line[0] != '#') {
            ++entries;
        }
        out << line << "\n";
    }
    words found;
    for (const zelk_sim::statement_form &form : zelk_sim::testbed_forms()) {
        keywords(form, found);
    }
    for (const zelk_sim::statement_form &modifier : zelk_sim::testbed_modifiers()) {
        keywords(modifier, found);
    }
    for (const std::string &call : zelk_sim::sdk_call_names()) {
        add(found, call);
    }
    out << "# The keywords of the test bed's statements, written by zelk_bus_words from its "
           "table.\n";
    for (const std::string &word : found) {
        out << "statement_" << entries++ << "=\"" << escaped(word) << "\"\n";
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelk_bus_words: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

int own_statements() {
    for (const zelk_sim::statement_form &form : zelk_sim::testbed_own_forms()) {
        bool users = false;
        for (const zelk_sim::statement_form &user : zelk_sim::user_forms()) {
            users = users || std::strcmp(user.name, form.name) == 0;
        }
        if (!users) {
            std::printf("%s\n", form.name);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "dictionary") == 0) {
        return dictionary(argv[2], argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "own") == 0) {
        return own_statements();
    }
    std::fprintf(stderr, "usage: zelk_bus_words dictionary FIXED OUT | zelk_bus_words own\n");
    return 2;
}

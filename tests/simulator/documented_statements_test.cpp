// SPDX-License-Identifier: MIT
// The documents of the bus language against the tables of statements that the parsers read:
// docs/simulator.md for the user's dialect, tests/testbed/README.md for the test bed's own. Each
// statement of a table has its usage in its document, and each statement a document shows
// (a code span or block of the language, with numbers where the usage has words) parses in its
// dialect, so a document cannot show what its simulator refuses.
#include "simulator/simulator_limits.h"
#include "simulator/statement_words.h"
#include "simulator/user_statements.h"
#include "testbed/testbed_statements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using forms = std::vector<zelk_sim::statement_form>;
using parser = std::function<bool(const std::string &, std::string &)>;

bool parses_as_user(const std::string &text, std::string &error) {
    return zelk_sim::parse_bus_description(text, error).has_value();
}

bool parses_in_test_bed(const std::string &text, std::string &error) {
    return zelk_sim::parse_testbed_description(text, error).has_value();
}

struct dialect {
    const char *document;
    forms documented;  // the forms the document states, each with its usage
    forms first_words; // the forms whose first word opens a statement of the dialect
    parser parse;
};

std::vector<dialect> dialects() {
    forms testbed_documented = zelk_sim::testbed_own_forms();
    for (const zelk_sim::statement_form &modifier : zelk_sim::testbed_modifiers()) {
        testbed_documented.push_back(modifier);
    }
    return {
        {ZELK_USER_DOCUMENT, zelk_sim::user_forms(), zelk_sim::user_forms(), parses_as_user},
        {ZELK_TESTBED_DOCUMENT, testbed_documented, zelk_sim::testbed_forms(), parses_in_test_bed},
    };
}

// The document as a reader sees it: a table's `\|` is a `|`.
std::string document_text(const char *path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string unescaped;
    const std::string read = text.str();
    for (size_t at = 0; at < read.size(); ++at) {
        if (read[at] == '\\' && at + 1 < read.size() && read[at + 1] == '|') {
            continue;
        }
        unescaped += read[at];
    }
    return unescaped;
}

// The code spans of the text outside its fenced blocks, and the fenced blocks that name no
// language (those with one are C, C++ or shell).
void code_of(const std::string &text, std::vector<std::string> &spans,
             std::vector<std::string> &blocks) {
    std::istringstream lines(text);
    std::string line;
    bool fenced = false;
    bool kept = false;
    std::string block;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            if (fenced && kept) {
                blocks.push_back(block);
            }
            kept = !fenced && line == "```";
            fenced = !fenced;
            block.clear();
            continue;
        }
        if (fenced) {
            block += line + "\n";
            continue;
        }
        for (size_t open = line.find('`'); open != std::string::npos;) {
            const size_t close = line.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            spans.push_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
}

// A word of a usage rather than of a statement: COUNT, [RATE0, N[,N...], +N, set|clear, MS...
bool stands_for_something(const std::string &word) {
    size_t first = 0;
    while (first < word.size() &&
           (word[first] == '[' || word[first] == '+' || word[first] == '-')) {
        ++first;
    }
    return word.find('|') != std::string::npos ||
           (first < word.size() && std::isupper(static_cast<unsigned char>(word[first])) != 0 &&
            word.compare(first, 2, "0x") != 0);
}

// Whether `code` is a statement of the dialect, written out: it opens with a word that opens
// one of the dialect's statements, has a number for each word of the usage, and is more than
// the bare name of a statement that takes arguments (`fault busy`, a mention).
bool is_statement(const std::string &code, const dialect &language) {
    const std::vector<std::string> words = zelk_sim::words_of(code);
    if (words.empty()) {
        return false;
    }
    bool opens = false;
    for (const zelk_sim::statement_form &form : language.first_words) {
        opens = opens || zelk_sim::words_of(form.name)[0] == words[0];
        if (code == form.name && form.arguments[0] != '\0') {
            return false;
        }
    }
    for (const std::string &word : words) {
        if (stands_for_something(word)) {
            return false;
        }
    }
    return opens;
}

TEST(documented_statements, each_statement_of_a_table_has_its_usage_in_its_document) {
    for (const dialect &language : dialects()) {
        const std::string text = document_text(language.document);
        ASSERT_FALSE(text.empty()) << language.document;
        for (const zelk_sim::statement_form &form : language.documented) {
            EXPECT_NE(text.find("`" + zelk_sim::usage(form) + "`"), std::string::npos)
                << language.document << " does not show `" << zelk_sim::usage(form) << "`";
        }
    }
}

TEST(documented_statements, each_statement_a_document_shows_parses_in_its_dialect) {
    for (const dialect &language : dialects()) {
        std::vector<std::string> spans;
        std::vector<std::string> blocks;
        code_of(document_text(language.document), spans, blocks);
        size_t statements = 0;
        for (const std::string &span : spans) {
            if (!is_statement(span, language)) {
                continue;
            }
            ++statements;
            std::string error;
            EXPECT_TRUE(language.parse(span, error))
                << language.document << " shows `" << span << "`: " << error;
        }
        for (const std::string &block : blocks) {
            std::istringstream lines(block);
            std::string line;
            bool every_line = true;
            while (std::getline(lines, line)) {
                const std::string statement = line.substr(0, line.find('#'));
                every_line = every_line && (zelk_sim::words_of(statement).empty() ||
                                            is_statement(statement, language));
            }
            if (!every_line) {
                continue; // messages, not statements
            }
            ++statements;
            std::string error;
            EXPECT_TRUE(language.parse(block, error)) << language.document << " shows the bus\n"
                                                      << block << error;
        }
        EXPECT_GT(statements, 0U) << language.document << " shows no statement written out";
    }
}

// The text as words apart by single spaces, whatever the lines.
std::string flowing(const std::string &text) {
    std::istringstream words(text);
    std::string flowed;
    std::string word;
    while (words >> word) {
        flowed += (flowed.empty() ? "" : " ") + word;
    }
    return flowed;
}

// "10^9" for a power of ten, else the number.
std::string power_of_ten(uint64_t value) {
    int exponent = 0;
    uint64_t rest = value;
    while (rest >= 10 && rest % 10 == 0) {
        rest /= 10;
        ++exponent;
    }
    return rest == 1 && exponent > 1 ? "10^" + std::to_string(exponent) : std::to_string(value);
}

// The limits the user's document states are those of simulator_limits.h.
TEST(documented_statements, the_user_document_states_the_simulators_limits) {
    const std::string text = flowing(document_text(ZELK_USER_DOCUMENT));
    const std::string boards = std::to_string(ZELK_SIM_MAX_BOARDS);
    ASSERT_EQ(ZELK_SIM_MAX_CONFIG_BYTES % (1024 * 1024), 0U) << "the document counts in MiB";
    const std::string stated[] = {
        "the number of boards on the default bus, 0 to " + boards + " (default " +
            std::to_string(ZELK_SIM_DEFAULT_BOARDS) + ")",
        "not a number of boards from 0 to " + boards + ";",
        "`boards COUNT` | the default bus with COUNT boards (0 to " + boards + ")",
        "rates run from 0 to " + power_of_ten(ZELK_SIM_MAX_RATE),
        "holds at most " + boards + " boards and " + std::to_string(ZELK_SIM_MAX_DEVICES) +
            " devices",
        "a regular file of at most " + std::to_string(ZELK_SIM_MAX_CONFIG_BYTES / (1024 * 1024)) +
            " MiB",
        "quotes at most " + std::to_string(ZELK_SIM_MAX_QUOTED_CHARACTERS) + " characters",
    };
    for (const std::string &statement : stated) {
        EXPECT_NE(text.find(statement), std::string::npos)
            << ZELK_USER_DOCUMENT << " does not say \"" << statement << "\"";
    }
}

// The user's document shows the message of a misspelt statement as the parser gives it, with
// the statements the table opens with.
TEST(documented_statements, the_user_document_shows_the_refusal_of_an_unknown_statement) {
    std::string error;
    ASSERT_FALSE(parses_as_user("bord 0x300", error));
    EXPECT_EQ(error.rfind("line 1: unknown statement \"bord\" (expected boards, ", 0), 0U) << error;
    const std::string text = flowing(document_text(ZELK_USER_DOCUMENT));
    EXPECT_NE(text.find("`" + error + "`"), std::string::npos)
        << ZELK_USER_DOCUMENT << " does not show `" << error << "`";
}

// The check itself tells a statement from its usage and a mention.
TEST(documented_statements, a_usage_or_a_mention_is_no_statement) {
    const dialect user = dialects()[0];
    struct reading_case {
        const char *code;
        bool statement;
    };
    const reading_case cases[] = {
        {"fault busy 1", true},
        {"fault busy 1 calls 2", true},
        {"board 0xE000", true},
        {"fault busy INDEX", false},
        {"fault ready-stuck 0 1 set|clear", false},
        {"fault busy", false},
        {"fault count-search", true},
        {"zelk_sim_apply", false},
        {"line 3: I/O base", false},
    };
    for (const reading_case &test : cases) {
        EXPECT_EQ(is_statement(test.code, user), test.statement) << test.code;
    }
    std::string error;
    EXPECT_FALSE(user.parse("fault busy 1 calls 2", error));
    EXPECT_EQ(error, "line 1: expected \"fault busy INDEX\"");
    EXPECT_TRUE(dialects()[1].parse("board 0xE000\nfault busy 0 calls 2", error)) << error;
}

} // namespace

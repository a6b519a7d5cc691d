/* SPDX-License-Identifier: MIT */
// A dialect of the bus language as a table of statement forms, each its keywords and the usage
// of its arguments, from which one reading finds the form a line is, and the same table gives
// the messages ("unknown statement ...", "expected \"...\""), the manual's list and the fuzz
// dictionary's words. The user's dialect is in user_statements.h; the test bed (tests/testbed)
// adds a table of its own to it.
#ifndef ZELK_SIM_STATEMENT_TABLE_H
#define ZELK_SIM_STATEMENT_TABLE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zelk_sim {

// One statement of a dialect: the keywords that name it ("fault open") and the usage of the
// arguments that follow them ("INDEX"; "" for none). Upper-case words of the usage stand for
// numbers, lower-case ones are keywords, [...] may be left out and ... repeats.
struct statement_form {
    const char *name;
    const char *arguments;
};

// The usage a message and the manual show: "fault open INDEX".
std::string usage(const statement_form &form);

// The words of one line, once its form is known: the arguments after the form's name, the line,
// and the form, whose usage a refusal shows.
class statement_arguments {
public:
    statement_arguments(const std::vector<std::string> &words, size_t first, size_t form_index,
                        const statement_form &form, int line)
        : words_(words), first_(first), form_index_(form_index), form_(form), line_(line) {}

    size_t count() const { return words_.size() - first_; }
    const std::string &operator[](size_t argument) const { return words_[first_ + argument]; }
    size_t form_index() const { return form_index_; }
    const statement_form &form() const { return form_; }
    int line() const { return line_; }

    // Throws the form's usage unless the statement has exactly `arguments` arguments.
    void expect(size_t arguments) const;
    // Throws `expected "USAGE"`.
    [[noreturn]] void refuse() const;

private:
    const std::vector<std::string> &words_;
    size_t first_;
    size_t form_index_;
    const statement_form &form_;
    int line_;
};

// The form of `forms` that a line's words are. A line is named by its words up to the first
// that reads as an argument (a number, `*`, `+N`, `-N`); a form of that name is taken, a later
// one standing in for an earlier of the same name, else the longest form that takes arguments
// and whose name starts the line. Throws statement_error for a line no form names, listing what
// could have stood there.
statement_arguments match_statement(const std::vector<std::string> &words,
                                    const std::vector<statement_form> &forms, int line);

// Calls `statement` with the words and number of each line of `text` that holds a statement.
// At the first statement_error, `error` says "line N: ..." and the answer is false.
bool parse_lines(const std::string &text, std::string &error,
                 const std::function<void(const std::vector<std::string> &, int)> &statement);

} // namespace zelk_sim

#endif

// SPDX-License-Identifier: MIT
#include "statement_table.h"

#include "statement_words.h"

#include <algorithm>
#include <sstream>

namespace zelk_sim {

namespace {

using words = std::vector<std::string>;

bool reads_as_argument(const std::string &word) {
    const char first = word[0];
    return (first >= '0' && first <= '9') || first == '*' || first == '+' || first == '-';
}

words name_words(const statement_form &form) {
    return words_of(form.name);
}

// How many of the first `length` words of `line` begin `name`, in order.
size_t shared_words(const words &line, size_t length, const words &name) {
    size_t shared = 0;
    while (shared < length && shared < name.size() && line[shared] == name[shared]) {
        ++shared;
    }
    return shared;
}

// "a, b or c"
std::string listed(const words &items) {
    std::string text;
    for (size_t item = 0; item < items.size(); ++item) {
        text += (item == 0 ? "" : item + 1 == items.size() ? " or " : ", ") + items[item];
    }
    return text;
}

std::string joined(const words &line, size_t length) {
    std::string text;
    for (size_t word = 0; word < length; ++word) {
        text += (word == 0 ? "" : " ") + line[word];
    }
    return text;
}

// The words that follow the first `length` words of `line` in the names of `forms`, each once,
// in the table's order; `ending` tells whether a form is named by those words alone.
words next_words(const words &line, size_t length, const std::vector<statement_form> &forms,
                 const statement_form *&ending) {
    words next;
    ending = nullptr;
    for (const statement_form &form : forms) {
        const words name = name_words(form);
        if (shared_words(line, length, name) != length) {
            continue;
        }
        if (name.size() == length) {
            ending = &form;
        } else if (std::find(next.begin(), next.end(), name[length]) == next.end()) {
            next.push_back(name[length]);
        }
    }
    return next;
}

[[noreturn]] void refuse_unknown(const words &line, size_t named,
                                 const std::vector<statement_form> &forms) {
    size_t known = 0;
    for (const statement_form &form : forms) {
        known = std::max(known, shared_words(line, named, name_words(form)));
    }
    const statement_form *ending = nullptr;
    const words next = next_words(line, known, forms, ending);
    const std::string prefix = joined(line, known);
    if (known == named) { // the line stops where a longer name goes on
        if (next.size() == 1) {
            for (const statement_form &form : forms) {
                const words name = name_words(form);
                if (shared_words(line, known, name) == known && name.size() > known) {
                    throw statement_error{"expected \"" + usage(form) + "\""};
                }
            }
        }
        throw statement_error{"expected " + listed(next) + " after \"" + prefix + "\""};
    }
    if (known == 0) {
        throw statement_error{"unknown statement " + quoted(line[0]) + " (expected " +
                              listed(next) + ")"};
    }
    if (next.empty()) {
        throw statement_error{"unknown statement " + quoted(joined(line, known + 1)) +
                              " (expected \"" + usage(*ending) + "\")"};
    }
    throw statement_error{"unknown " + prefix + " " + quoted(line[known]) + " (expected " +
                          listed(next) + ")"};
}

} // namespace

std::string usage(const statement_form &form) {
    return form.arguments[0] == '\0' ? std::string(form.name)
                                     : std::string(form.name) + " " + form.arguments;
}

void statement_arguments::expect(size_t arguments) const {
    if (count() != arguments) {
        refuse();
    }
}

void statement_arguments::refuse() const {
    throw statement_error{"expected \"" + usage(form_) + "\""};
}

statement_arguments match_statement(const words &line, const std::vector<statement_form> &forms,
                                    int line_number) {
    size_t named = 1;
    while (named < line.size() && !reads_as_argument(line[named])) {
        ++named;
    }
    size_t exact = forms.size();
    size_t prefix = forms.size();
    size_t prefix_length = 0;
    for (size_t form = 0; form < forms.size(); ++form) {
        const words name = name_words(forms[form]);
        if (shared_words(line, named, name) != name.size()) {
            continue;
        }
        if (name.size() == named) {
            exact = form;
        } else if (forms[form].arguments[0] != '\0' && name.size() >= prefix_length) {
            prefix = form;
            prefix_length = name.size();
        }
    }
    if (exact < forms.size()) {
        return statement_arguments(line, named, exact, forms[exact], line_number);
    }
    if (prefix < forms.size()) {
        return statement_arguments(line, prefix_length, prefix, forms[prefix], line_number);
    }
    refuse_unknown(line, named, forms);
}

bool parse_lines(const std::string &text, std::string &error,
                 const std::function<void(const words &, int)> &statement) {
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        const words found = words_of(line);
        if (found.empty()) {
            continue;
        }
        try {
            statement(found, line_number);
        } catch (const statement_error &failure) {
            error = "line " + std::to_string(line_number) + ": " + failure.text;
            return false;
        }
    }
    return true;
}

} // namespace zelk_sim

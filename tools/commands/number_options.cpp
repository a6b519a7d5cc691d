// SPDX-License-Identifier: MIT
#include "commands/number_options.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>

namespace zelk_tool {

namespace {

// Long enough for any number a user means, short enough to keep a message on one line.
constexpr size_t SHOWN_TEXT_LIMIT = 24;
// More digits than any whole number an option of the tool could mean; strtoll cannot overflow.
constexpr size_t MOST_WHOLE_DIGITS = 18;
// FLT_MAX in its shortest decimal, which reads back as FLT_MAX.
constexpr int FLOAT_DIGITS = 8;

std::string number_text(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string range_text(double low, double high) {
    return "from " + number_text(low) + " to " + number_text(high);
}

size_t after_sign(const std::string &text) {
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

size_t digits_from(const std::string &text, size_t at) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
        ++end;
    }
    return end - at;
}

// [+-] digits [. digits] [e [+-] digits], with a digit before or after the point.
bool decimal_syntax(const std::string &text) {
    size_t at = after_sign(text);
    const size_t whole_digits = digits_from(text, at);
    at += whole_digits;
    size_t fraction_digits = 0;
    if (at < text.size() && text[at] == '.') {
        fraction_digits = digits_from(text, at + 1);
        at += 1 + fraction_digits;
    }
    if (whole_digits + fraction_digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        at = at + 1 + after_sign(text.substr(at + 1));
        const size_t exponent_digits = digits_from(text, at);
        if (exponent_digits == 0) {
            return false;
        }
        at += exponent_digits;
    }
    return at == text.size();
}

bool lower_case_equal(const std::string &text, const char *word) {
    size_t n = 0;
    for (; word[n] != '\0'; ++n) {
        if (n >= text.size() || std::tolower(static_cast<unsigned char>(text[n])) !=
                                    static_cast<unsigned char>(word[n])) {
            return false;
        }
    }
    return n == text.size();
}

// "nan", "inf", "infinity", in any case, with an optional sign.
std::optional<float> special_float(const std::string &text) {
    const size_t sign = after_sign(text);
    const std::string word = text.substr(sign);
    const bool negative = sign == 1 && text[0] == '-';
    if (lower_case_equal(word, "nan")) {
        return std::nanf("");
    }
    if (lower_case_equal(word, "inf") || lower_case_equal(word, "infinity")) {
        return negative ? -INFINITY : INFINITY;
    }
    return std::nullopt;
}

std::vector<std::string> split_on_commas(const std::string &text) {
    std::vector<std::string> items;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(',', begin);
        items.push_back(text.substr(begin, comma == std::string::npos ? comma : comma - begin));
        if (comma == std::string::npos) {
            return items;
        }
        begin = comma + 1;
    }
}

} // namespace

std::string shown_value(const std::string &text) {
    if (text.empty()) {
        return "\"\"";
    }
    if (text.size() > SHOWN_TEXT_LIMIT) {
        return "\"" + text.substr(0, SHOWN_TEXT_LIMIT) + "...\"";
    }
    return text;
}

std::optional<int64_t> whole_number(const std::string &text) {
    const size_t first_digit = after_sign(text);
    const size_t digits = digits_from(text, first_digit);
    if (digits == 0 || first_digit + digits != text.size() || digits > MOST_WHOLE_DIGITS) {
        return std::nullopt;
    }
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<double> real_number(const std::string &text) {
    if (!decimal_syntax(text)) {
        return std::nullopt;
    }
    // Past the range of a double, strtod answers an infinity, which every range refuses.
    return std::strtod(text.c_str(), nullptr);
}

std::optional<float> float_number(const std::string &text) {
    if (const std::optional<float> special = special_float(text)) {
        return special;
    }
    if (!decimal_syntax(text)) {
        return std::nullopt;
    }
    // strtof rounds the decimal to the nearest float at once: through a double, a decimal close
    // to the midpoint of two floats could round twice, to the other one.
    const float value = std::strtof(text.c_str(), nullptr);
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

std::string whole_number_problem(const std::string &text, int64_t low, int64_t high) {
    const std::optional<int64_t> value = whole_number(text);
    if (!value || *value < low || *value > high) {
        return shown_value(text) + " is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    return "";
}

std::string real_number_problem(const std::string &text, double low, double high) {
    const std::optional<double> value = real_number(text);
    if (!value || !(*value >= low && *value <= high)) {
        return shown_value(text) + " is not a number " + range_text(low, high);
    }
    return "";
}

std::string float_problem(const std::string &text) {
    if (float_number(text)) {
        return "";
    }
    if (decimal_syntax(text)) {
        char largest[32];
        (void)std::snprintf(largest, sizeof largest, "%.*g", FLOAT_DIGITS,
                            static_cast<double>(FLT_MAX));
        return shown_value(text) + " is beyond the range of a 32-bit float (largest " + largest +
               ")";
    }
    return shown_value(text) + " is not a number";
}

std::string index_list_problem(const std::string &text, int64_t highest) {
    std::set<int64_t> seen;
    for (const std::string &item : split_on_commas(text)) {
        if (item.empty()) {
            return "an empty index in " + shown_value(text);
        }
        const std::string problem = whole_number_problem(item, 0, highest);
        if (!problem.empty()) {
            return problem;
        }
        if (!seen.insert(*whole_number(item)).second) {
            return item + " is given twice";
        }
    }
    return "";
}

std::vector<int32_t> index_list(const std::string &text) {
    std::vector<int32_t> indices;
    for (const std::string &item : split_on_commas(text)) {
        indices.push_back(static_cast<int32_t>(*whole_number(item)));
    }
    return indices;
}

CLI::Option *add_checked_option(CLI::App &command, const std::string &name,
                                std::function<void(const std::string &)> store,
                                std::function<std::string(const std::string &)> problem,
                                const std::string &description) {
    CLI::Option *option =
        command.add_option_function<std::string>(name, std::move(store), description);
    option->check(CLI::Validator(
        [problem = std::move(problem)](std::string &text) { return problem(text); }, ""));
    return option;
}

CLI::Option *add_whole_option(CLI::App &command, const std::string &name, int64_t low, int64_t high,
                              std::function<void(int64_t)> store, const std::string &description) {
    return add_checked_option(
        command, name,
        [store = std::move(store)](const std::string &text) { store(*whole_number(text)); },
        [low, high](const std::string &text) { return whole_number_problem(text, low, high); },
        description);
}

CLI::Option *add_real_option(CLI::App &command, const std::string &name, double low, double high,
                             std::function<void(double)> store, const std::string &description) {
    return add_checked_option(
        command, name,
        [store = std::move(store)](const std::string &text) { store(*real_number(text)); },
        [low, high](const std::string &text) { return real_number_problem(text, low, high); },
        description);
}

CLI::Option *add_float_option(CLI::App &command, const std::string &name,
                              std::function<void(float)> store, const std::string &description) {
    return add_checked_option(
        command, name,
        [store = std::move(store)](const std::string &text) { store(*float_number(text)); },
        float_problem, description);
}

} // namespace zelk_tool

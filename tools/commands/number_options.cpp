// SPDX-License-Identifier: MIT
#include "commands/number_options.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>

namespace zelk_tool {

namespace {

// Long enough for any number a user means, short enough to keep a message on one line.
constexpr size_t SHOWN_TEXT_LIMIT = 24;

std::string number_text(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string range_text(double low, double high) {
    return "from " + number_text(low) + " to " + number_text(high);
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
    const size_t digits_from = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (text.size() == digits_from || text.size() > digits_from + 18) {
        return std::nullopt; // empty, or beyond what any option of the tool could mean
    }
    for (size_t n = digits_from; n < text.size(); ++n) {
        if (text[n] < '0' || text[n] > '9') {
            return std::nullopt;
        }
    }
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<double> real_number(const std::string &text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) != 0) {
        return std::nullopt;
    }
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value; // ERANGE: overflow gives an infinity, which callers refuse as out of range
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
    if (!value || !(*value >= low && *value <= high)) { // a NaN fails both comparisons
        return shown_value(text) + " is not a number " + range_text(low, high);
    }
    return "";
}

std::string float_problem(const std::string &text) {
    const std::optional<double> value = real_number(text);
    if (!value) {
        return shown_value(text) + " is not a number";
    }
    const bool written_as_infinity = text.find_first_of("iI") != std::string::npos;
    if (std::isinf(*value) && !written_as_infinity) {
        return shown_value(text) + " is beyond the range of a 32-bit float (" +
               number_text(FLT_MAX) + ")";
    }
    if (std::isfinite(*value) && std::fabs(*value) > static_cast<double>(FLT_MAX)) {
        return shown_value(text) + " is beyond the range of a 32-bit float (" +
               number_text(FLT_MAX) + ")";
    }
    return "";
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

} // namespace zelk_tool

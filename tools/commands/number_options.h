/* SPDX-License-Identifier: MIT */
// The tool's numeric options, read from their text by the tool itself: CLI11 alone would take
// "" for 0, "1e300" for a float infinity and "nan" for a duration. Each refusal is one short
// message naming the value as given and the range it must lie in.
#ifndef ZELK_TOOLS_NUMBER_OPTIONS_H
#define ZELK_TOOLS_NUMBER_OPTIONS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

// A whole decimal number with an optional sign, nothing else around it.
std::optional<int64_t> whole_number(const std::string &text);

// A decimal real number as strtod reads it, the whole text; "nan" and "inf" included, so that
// callers refuse them with a message of their own.
std::optional<double> real_number(const std::string &text);

// Why `text` is not a whole number from `low` to `high`, or "" when it is one.
std::string whole_number_problem(const std::string &text, int64_t low, int64_t high);

// Why `text` is not a finite number from `low` to `high`, or "" when it is one.
std::string real_number_problem(const std::string &text, double low, double high);

// Why `text` is no 32-bit float: not a number, or finite but beyond the float range. NaN and the
// infinities are floats; the library's rules judge them.
std::string float_problem(const std::string &text);

// A comma-separated list of indices from 0 to `highest`: no empty item, no repeat.
std::string index_list_problem(const std::string &text, int64_t highest);
std::vector<int32_t> index_list(const std::string &text);

// Registers an option whose text must pass `problem`; `store` receives the accepted text.
CLI::Option *add_checked_option(CLI::App &command, const std::string &name,
                                std::function<void(const std::string &)> store,
                                std::function<std::string(const std::string &)> problem,
                                const std::string &description);

// A value as a message shows it: short, whatever the user typed.
std::string shown_value(const std::string &text);

} // namespace zelk_tool

#endif

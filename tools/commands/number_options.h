/* SPDX-License-Identifier: MIT */
// The one reader of the tool's numbers. Every numeric option is written the same way: decimal
// digits with an optional sign, and for real numbers a decimal point and an exponent (`2.5`,
// `1e-3`); no hexadecimal, no spaces, no units, nothing after the number (CLI11 alone would take
// "" for 0, "0x10" for 16 and "1e300" for a float infinity). No option of the tool takes a
// hardware value (a register, an I/O base), the one place a hexadecimal number would mean
// something. Each refusal is one short message naming the value as given and what it must be.
#ifndef ZELK_TOOLS_NUMBER_OPTIONS_H
#define ZELK_TOOLS_NUMBER_OPTIONS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelk_tool {

// A whole decimal number with an optional sign, nothing else around it.
std::optional<int64_t> whole_number(const std::string &text);

// A decimal real number, the whole text: "nan" and "inf" are no real numbers here.
std::optional<double> real_number(const std::string &text);

// A 32-bit float: a decimal that rounds to a finite float is that float (3.4028235e38, the
// largest float written shortest, is FLT_MAX); "nan", "inf" and "-inf" (any case, "infinity"
// too) are taken as written, for the library's rules to judge. Nothing for a text that is no
// number, or a finite number whose float is an infinity.
std::optional<float> float_number(const std::string &text);

// Why `text` is not a whole number from `low` to `high`, or "" when it is one.
std::string whole_number_problem(const std::string &text, int64_t low, int64_t high);

// Why `text` is not a real number from `low` to `high`, or "" when it is one.
std::string real_number_problem(const std::string &text, double low, double high);

// Why `text` is no 32-bit float (float_number), or "" when it is one.
std::string float_problem(const std::string &text);

// A comma-separated list of indices from 0 to `highest`: no empty item, no repeat.
std::string index_list_problem(const std::string &text, int64_t highest);
std::vector<int32_t> index_list(const std::string &text);

// Registers an option whose text must pass `problem`; `store` receives the accepted text.
CLI::Option *add_checked_option(CLI::App &command, const std::string &name,
                                std::function<void(const std::string &)> store,
                                std::function<std::string(const std::string &)> problem,
                                const std::string &description);

// An option (or positional) that takes a whole number from `low` to `high`.
CLI::Option *add_whole_option(CLI::App &command, const std::string &name, int64_t low, int64_t high,
                              std::function<void(int64_t)> store, const std::string &description);

// An option that takes a real number from `low` to `high`.
CLI::Option *add_real_option(CLI::App &command, const std::string &name, double low, double high,
                             std::function<void(double)> store, const std::string &description);

// An option that takes a 32-bit float (float_number).
CLI::Option *add_float_option(CLI::App &command, const std::string &name,
                              std::function<void(float)> store, const std::string &description);

// A value as a message shows it: short, whatever the user typed.
std::string shown_value(const std::string &text);

} // namespace zelk_tool

#endif

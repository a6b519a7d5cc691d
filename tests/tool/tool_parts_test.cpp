// SPDX-License-Identifier: MIT
// The tool's small parts, each from a table of cases: wall-clock text, sparklines, the reading
// of numeric options, the explanation of a refused configuration, and PCI addresses.
#include "commands/configuration_rules.h"
#include "commands/did_you_mean.h"
#include "commands/exit_codes.h"
#include "commands/number_options.h"
#include "platform/sdk_provider.h"
#include "watch/sparkline.h"
#include "watch/utc_time.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using namespace zelk_tool;

// Feeds tables of inputs to the tool's small functions inside the test process, without starting
// the tool, and compares each answer with an exact expected text. The functions ending in _problem
// answer an empty string for input they accept and the whole message otherwise, so rewording a
// message means changing its row here too. The tests share no state, so a new case is just a new
// row in the table it belongs to.
TEST(utc_text, iso_8601_with_milliseconds_across_leap_days_and_centuries) {
    struct utc_case {
        int64_t unix_ms;
        const char *text;
    };
    // 951'782'400 seconds are exactly 11016 days: 10957 up to 1 January 2000, then 31 and 28 more,
    // which lands on 29 February. The row after it is one millisecond short of the next midnight.
    // The last row, -1, needs division that rounds down: rounding toward zero would give second 0
    // and a remainder of -1 ms.
    for (const utc_case &wanted : {
             utc_case{0, "1970-01-01T00:00:00.000Z"},
             utc_case{951'782'400'000, "2000-02-29T00:00:00.000Z"}, // a leap day of a 400th year
             utc_case{951'868'799'999, "2000-02-29T23:59:59.999Z"},
             utc_case{4'107'542'400'000, "2100-03-01T00:00:00.000Z"}, // 2100 has no 29 February
             utc_case{1'709'164'800'123, "2024-02-29T00:00:00.123Z"},
             utc_case{1'798'062'001'042, "2026-12-23T21:40:01.042Z"},
             utc_case{-1, "1969-12-31T23:59:59.999Z"},
         }) {
        EXPECT_EQ(utc_text(wanted.unix_ms), wanted.text) << wanted.unix_ms;
    }
}

TEST(sparkline, scales_between_the_lowest_and_highest_cell_shown) {
    struct line_case {
        // An empty optional is a cell without a count: it is drawn as a blank and takes no part in
        // finding the lowest and highest.
        std::vector<std::optional<double>> cells;
        bool utf8;
        std::string line;
    };
    // There are eight levels, so 1 to 8 use each of them once. In the row with gaps, 10 is the
    // lowest and 20 the highest, which gives the bottom and top marks with the blanks kept in
    // place. Equal cells leave no span to scale by, hence the fixed fourth level, ":" in ASCII.
    for (const line_case &wanted : {
             line_case{{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0},
                       true,
                       "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588"},
             line_case{{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}, false, "_.-:=+*#"},
             line_case{{200.0, 200.0, 200.0}, false, ":::"}, // steady: half height
             line_case{{std::nullopt, 10.0, std::nullopt, 20.0}, false, " _ #"},
             line_case{{std::nullopt, std::nullopt}, true, "  "},
             line_case{{}, true, ""},
         }) {
        EXPECT_EQ(sparkline(wanted.cells, wanted.utf8), wanted.line);
    }
}

// One syntax for every numeric option: decimal digits, a sign, and for real numbers a point and
// an exponent; nothing else, and the same message for every refusal.
TEST(number_options, whole_and_real_numbers_are_read_strictly) {
    struct number_case {
        std::string text;
        std::string whole_0_to_7;  // whole_number_problem(text, 0, 7)
        std::string real_0_to_100; // real_number_problem(text, 0, 100)
    };
    for (const number_case &wanted : {
             number_case{"3", "", ""},
             number_case{"+3", "", ""},
             number_case{"0", "", ""},
             number_case{"007", "", ""},
             number_case{"8", "8 is not a whole number from 0 to 7", ""},
             number_case{"-1", "-1 is not a whole number from 0 to 7",
                         "-1 is not a number from 0 to 100"},
             number_case{"", "\"\" is not a whole number from 0 to 7",
                         "\"\" is not a number from 0 to 100"},
             number_case{"2.5", "2.5 is not a whole number from 0 to 7", ""},
             number_case{".5", ".5 is not a whole number from 0 to 7", ""},
             number_case{"5.", "5. is not a whole number from 0 to 7", ""},
             number_case{"1e2", "1e2 is not a whole number from 0 to 7", ""},
             number_case{"2.5E-1", "2.5E-1 is not a whole number from 0 to 7", ""},
             number_case{".", ". is not a whole number from 0 to 7",
                         ". is not a number from 0 to 100"},
             number_case{"1e", "1e is not a whole number from 0 to 7",
                         "1e is not a number from 0 to 100"},
             number_case{"e5", "e5 is not a whole number from 0 to 7",
                         "e5 is not a number from 0 to 100"},
             number_case{" 2", " 2 is not a whole number from 0 to 7",
                         " 2 is not a number from 0 to 100"},
             number_case{"2 ", "2  is not a whole number from 0 to 7",
                         "2  is not a number from 0 to 100"},
             number_case{"0x10", "0x10 is not a whole number from 0 to 7",
                         "0x10 is not a number from 0 to 100"},
             number_case{"0x1p3", "0x1p3 is not a whole number from 0 to 7",
                         "0x1p3 is not a number from 0 to 100"},
             number_case{"nan", "nan is not a whole number from 0 to 7",
                         "nan is not a number from 0 to 100"},
             number_case{"inf", "inf is not a whole number from 0 to 7",
                         "inf is not a number from 0 to 100"},
             number_case{"1e400", "1e400 is not a whole number from 0 to 7",
                         "1e400 is not a number from 0 to 100"},
             number_case{"100.0001", "100.0001 is not a whole number from 0 to 7",
                         "100.0001 is not a number from 0 to 100"},
             number_case{"12345678901234567890123456789",
                         "\"123456789012345678901234...\" is not "
                         "a whole number from 0 to 7",
                         "\"123456789012345678901234...\" is not a number from 0 to 100"},
         }) {
        SCOPED_TRACE("\"" + wanted.text + "\"");
        EXPECT_EQ(whole_number_problem(wanted.text, 0, 7), wanted.whole_0_to_7);
        EXPECT_EQ(real_number_problem(wanted.text, 0.0, 100.0), wanted.real_0_to_100);
    }
}

// A decimal that rounds to a finite float is that float, as every float parser reads it; one
// that rounds to an infinity is refused; NaN and the infinities, written so, are floats for the
// library's rules to judge.
TEST(number_options, a_decimal_is_the_float_it_rounds_to) {
    struct float_case {
        std::string text;
        std::optional<float> value;
    };
    for (const float_case &wanted : {
             float_case{"1", 1.0F},
             float_case{"-0", -0.0F},
             float_case{"3.4028235e38", FLT_MAX}, // FLT_MAX written shortest, above it exactly
             float_case{"-3.4028235e38", -FLT_MAX},
             float_case{"3.40282356e38", FLT_MAX}, // still below half way to the next power of 2
             float_case{"3.4028236e38", std::nullopt}, // past it: an infinity
             float_case{"1e39", std::nullopt},
             float_case{"1e-46", 0.0F},       // rounds to zero, a finite float
             float_case{"1.4e-45", 1.4e-45F}, // the least subnormal
             float_case{"0.1", 0.1F},
             float_case{"inf", INFINITY},
             float_case{"-Infinity", -INFINITY},
             float_case{"0x1p3", std::nullopt},
             float_case{"one", std::nullopt},
         }) {
        SCOPED_TRACE(wanted.text);
        const std::optional<float> value = float_number(wanted.text);
        ASSERT_EQ(value.has_value(), wanted.value.has_value());
        if (value) {
            EXPECT_EQ(std::memcmp(&*value, &*wanted.value, sizeof(float)), 0)
                << *value << " is not " << *wanted.value << " bit for bit";
        }
    }
    EXPECT_TRUE(std::isnan(*float_number("NaN")));
    EXPECT_EQ(float_problem("3.4028235e38"), "");
    EXPECT_EQ(float_problem("1e39"), "1e39 is beyond the range of a 32-bit float (largest "
                                     "3.4028235e+38)");
    EXPECT_EQ(float_problem("-1e300"), "-1e300 is beyond the range of a 32-bit float (largest "
                                       "3.4028235e+38)");
    EXPECT_EQ(float_problem("0x10"), "0x10 is not a number");
    EXPECT_EQ(float_problem("one"), "one is not a number");
}

TEST(number_options, index_lists_refuse_empty_items_and_repeats) {
    struct list_case {
        std::string text;
        std::string problem;
    };
    // Repeats are found by value, not by spelling: 01 and 1 are the same index, and the message
    // prints the number. Only a comma separates, so "0;1" is judged as one item.
    for (const list_case &wanted : {
             list_case{"0,2", ""},
             list_case{"3", ""},
             list_case{"3,2,1,0", ""},
             list_case{"", "an empty index in \"\""},
             list_case{"1,", "an empty index in 1,"},
             list_case{",1", "an empty index in ,1"},
             list_case{"0,0", "0 is given twice"},
             list_case{"1,2,1", "1 is given twice"},
             list_case{"01,1", "1 is given twice"},
             list_case{"4", "4 is not a whole number from 0 to 3"},
             list_case{"0;1", "0;1 is not a whole number from 0 to 3"},
         }) {
        // The second argument is the highest index allowed, not the number of indices: 3 admits 0
        // to 3.
        EXPECT_EQ(index_list_problem(wanted.text, 3), wanted.problem) << wanted.text;
    }
    EXPECT_EQ(index_list("3,0,2"), (std::vector<int32_t>{3, 0, 2})) << "in the order given";
}

TEST(configuration_rules, each_refusal_names_the_value_and_the_rule_of_its_mode) {
    struct rule_case {
        // The braces below fill this in the order mode, parameter, value, extra value 1, extra
        // value 2.
        channel_settings settings;
        std::string problem;
    };
    // NaN compares false with any number, so a range check that asks whether a value is below or
    // above its limits lets it through; the NaN rows guard against that.
    const float nan = std::nanf("");
    // Mode 2 has ranges of its own: its value starts at FLT_MIN, the smallest normal float, so
    // half of that is refused although it is above zero. Infinite extra values are accepted, NaN
    // ones are not.
    for (const rule_case &wanted : {
             rule_case{{1, 10, 1.0F, 0.0F, 0.0F}, ""},
             rule_case{{2, 25, FLT_MIN, -INFINITY, INFINITY}, ""},
             rule_case{{4, 16, 99.0F, 0.0F, 0.0F}, ""},
             rule_case{{0, 10, 1.0F, 0.0F, 0.0F}, "mode 0 is out of range: the modes are 1 to 4"},
             rule_case{{-1, 10, 1.0F, 0.0F, 0.0F}, "mode -1 is out of range: the modes are 1 to 4"},
             rule_case{{5, 25, 1.0F, 0.0F, 0.0F}, "mode 5 is out of range: the modes are 1 to 4"},
             rule_case{{2, 10, 1.0F, 0.0F, 0.0F},
                       "mode 2 does not take parameter 10: mode 2 takes 24 or 25"},
             rule_case{{3, 24, 1.0F, 0.0F, 0.0F},
                       "mode 3 does not take parameter 24: modes 1, 3 and 4 take 1 to 16"},
             rule_case{{1, 0, 1.0F, 0.0F, 0.0F},
                       "mode 1 does not take parameter 0: modes 1, 3 and 4 take 1 to 16"},
             rule_case{{1, 10, 0.5F, 0.0F, 0.0F},
                       "mode 1 does not take value 0.5: modes 1, 3 and 4 take values from 1 to 99"},
             rule_case{{2, 24, 1.5F, 0.0F, 0.0F},
                       "mode 2 does not take value 1.5: mode 2 takes "
                       "values from 1.17549435e-38 to 1"},
             rule_case{{2, 24, FLT_MIN / 2, 0.0F, 0.0F},
                       "mode 2 does not take value 5.87747175e-39: mode 2 takes values from "
                       "1.17549435e-38 to 1"},
             rule_case{{1, 10, FLT_MAX, 0.0F, 0.0F},
                       "mode 1 does not take value 3.40282347e+38: modes 1, 3 and 4 take values "
                       "from 1 to 99"},
             rule_case{{1, 10, nan, 0.0F, 0.0F},
                       "mode 1 does not take value nan: modes 1, 3 and 4 take values from 1 to 99"},
             rule_case{{1, 10, 1.0F, nan, 0.0F},
                       "extra value 1 is NaN: an extra value may be anything but NaN"},
             rule_case{{1, 10, 1.0F, 0.0F, nan},
                       "extra value 2 is NaN: an extra value may be anything but NaN"},
         }) {
        EXPECT_EQ(configuration_problem(wanted.settings), wanted.problem);
    }
}

TEST(did_you_mean, a_slip_or_a_start_names_the_command_or_option_meant) {
    const std::vector<std::string> commands = {"boards", "read", "watch", "doctor", "help"};
    const std::vector<std::string> options = {"--help",  "--boards", "--channels", "--duration",
                                              "--count", "--csv",    "--interval", "--mode",
                                              "--param", "--value",  "--extra1",   "--extra2"};
    struct name_case {
        std::string given;
        const std::vector<std::string> &names;
        std::optional<std::string> meant;
    };
    for (const name_case &wanted : {
             name_case{"bords", commands, "boards"},  // a letter left out
             name_case{"baords", commands, "boards"}, // two swapped
             name_case{"wacth", commands, "watch"},
             name_case{"raed", commands, "read"},
             name_case{"doc", commands, "doctor"},       // the start of one
             name_case{"count", commands, std::nullopt}, // no command is like it
             name_case{"r", commands, std::nullopt},     // too short to mean one
             name_case{"--durations", options, "--duration"},
             name_case{"--dur", options, "--duration"},
             name_case{"--chanels", options, "--channels"},
             name_case{"-csv", options, "--csv"},
             name_case{"--extra", options, std::nullopt},  // the start of two
             name_case{"--extra3", options, std::nullopt}, // one slip from two
             name_case{"--verbose", options, std::nullopt},
             name_case{"--", options, std::nullopt},
         }) {
        EXPECT_EQ(closest_name(wanted.given, wanted.names), wanted.meant) << wanted.given;
    }
}

TEST(exit_codes, the_table_holds_every_code_once_in_order_and_fits_100_columns) {
    const std::string table = exit_code_table();
    std::istringstream lines(table);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, EXIT_CODE_HEADING);
    int next_code = 0;
    std::string last;
    while (std::getline(lines, line)) {
        last = line;
        EXPECT_LE(line.size(), 100U) << line;
        if (line.rfind("  ", 0) == 0 && line[2] != ' ') {
            EXPECT_EQ(line.substr(0, 5), "  " + std::to_string(next_code) + "  ");
            ++next_code;
        }
    }
    EXPECT_EQ(next_code, 5) << "codes 0 to 4:\n" << table;
    EXPECT_EQ(last, MESSAGES_NOTE);
}

TEST(sdk_provider, pci_addresses_only_where_the_numbering_is_known) {
    EXPECT_EQ(pci_address(provider_kind::linux_pci_files, 4, 0), "0000:04:00.0");
    // The bus number carries the domain above its low byte: 0x1A3 is domain 1, bus a3. The slot
    // number carries the device in its low five bits and the function above them: 5 * 32 + 31 is
    // device 1f, function 5.
    EXPECT_EQ(pci_address(provider_kind::linux_pci_files, 0x1A3, 5 * 32 + 31), "0001:a3:1f.5");
    EXPECT_EQ(pci_address(provider_kind::simulator, 1, 0), "");
    EXPECT_EQ(pci_address(provider_kind::vendor_sdk, 4, 0), "");
}

} // namespace

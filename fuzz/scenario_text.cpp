// SPDX-License-Identifier: MIT
#include "scenario_text.h"

#include "simulator/statement_words.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace fuzzing {

namespace {

using zelk_sim::words_of;

// A line the reader refuses: why, for the message.
struct refusal {
    // What is wrong, without the place: read_scenario puts "line N: " in front of it.
    std::string text;
};

// At least one character must follow the prefix. A bare "0x" is therefore treated as decimal,
// where parsing stops at the x and the word is refused.
bool hexadecimal(const std::string &digits) {
    return digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}

// A whole number from -2^31 to 2^32 - 1, as its 32 bits.
uint32_t bits_of_integer(const std::string &word) {
    const bool negative = !word.empty() && word[0] == '-';
    // The sign comes off before the prefix is looked for, so "-0x10" is read as hexadecimal 16 and
    // then negated. A second sign is refused, since from_chars takes none for an unsigned type.
    const std::string digits = negative ? word.substr(1) : word;
    const bool hex = hexadecimal(digits);
    // from_chars does not accept a 0x prefix even in base 16, so it has to be stepped over.
    const char *first = digits.data() + (hex ? 2 : 0);
    const char *last = digits.data() + digits.size();
    uint64_t magnitude = 0;
    // Parsing into 64 bits lets a value just past the range be seen and refused: 4294967296 parses
    // without error, then fails the bound below. Checking end against last refuses trailing
    // characters, as in "12x".
    const auto [end, failure] = std::from_chars(first, last, magnitude, hex ? 16 : 10);
    constexpr uint64_t most_negative = uint64_t{1} << 31U;
    constexpr uint64_t highest = (uint64_t{1} << 32U) - 1;
    if (failure != std::errc() || end != last || first == last ||
        magnitude > (negative ? most_negative : highest)) {
        throw refusal{"\"" + word + "\" is not a number from -2^31 to 2^32 - 1"};
    }
    // Unsigned subtraction wraps, and the cast keeps the low 32 bits: "-1" becomes 0xFFFFFFFF and
    // "-2147483648" becomes 0x80000000.
    return static_cast<uint32_t>(negative ? (uint64_t{0} - magnitude) : magnitude);
}

// The same 32 bits read as signed, so "4294967295" and "-1" both give -1.
int32_t integer(const std::string &word) {
    return static_cast<int32_t>(bits_of_integer(word));
}

// A real value: its bit pattern when written as one, else the single-precision number nearest
// to the decimal.
uint32_t bits_of_real(const std::string &word) {
    // This has to come before strtof, which would take 0x3F800000 for a hexadecimal number,
    // 1065353216, rather than for the bits of 1.0.
    if (hexadecimal(word)) {
        const char *first = word.data() + 2;
        const char *last = word.data() + word.size();
        uint32_t bits = 0;
        const auto [end, failure] = std::from_chars(first, last, bits, 16);
        // A pattern that needs more than 32 bits sets failure, because the target is a uint32_t.
        if (failure != std::errc() || end != last) {
            throw refusal{"\"" + word + "\" is not a bit pattern of 32 bits"};
        }
        return bits;
    }
    char *end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // The empty word needs its own test: strtof leaves end at its terminator, which looks like a
    // complete parse. A decimal too large for single precision, such as 1e60, is accepted as
    // infinity.
    if (word.empty() || *end != '\0') {
        throw refusal{"\"" + word + "\" is not a real value"};
    }
    uint32_t bits = 0;
    // Copying the bytes keeps what a numeric conversion would lose, such as the sign of -0: "50"
    // gives 0x42480000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The count includes "step" and the step's name, so a step with two arguments expects 4.
void expect_words(const std::vector<std::string> &words, size_t count, const char *usage) {
    if (words.size() != count) {
        throw refusal{std::string("expected \"step ") + usage + "\""};
    }
}

// "null" leaves the preset at -1, the default of the field; any other word must be an integer.
void slot(const std::string &word, step &call) {
    call.null_slot = word == "null";
    call.slot_preset = call.null_slot ? -1 : integer(word);
}

// words[0] is "step".
step step_of(const std::vector<std::string> &words) {
    if (words.size() < 2) {
        throw refusal{"expected a step after \"step\""};
    }
    const std::string &name = words[1];
    // Fields that the chosen kind does not use keep their defaults from scenario.h.
    step call;
    if (name == "available_boards") {
        expect_words(words, 2, "available_boards");
        call.kind = step_kind::available_boards;
    } else if (name == "configure_channel") {
        expect_words(words, 9, "configure_channel BOARD CHANNEL MODE PARAM VALUE EXTRA1 EXTRA2");
        call.kind = step_kind::configure_channel;
        call.board = integer(words[2]);
        call.channel = integer(words[3]);
        call.mode = integer(words[4]);
        call.mode_param = integer(words[5]);
        call.mode_value = bits_of_real(words[6]);
        call.extra_value_1 = bits_of_real(words[7]);
        call.extra_value_2 = bits_of_real(words[8]);
    } else if (name == "get_status" || name == "isready" || name == "get_count") {
        // The three queries share one shape. The temporary usage string lives until the call
        // returns, so passing its c_str() is valid.
        expect_words(words, 4, (name + " BOARD CHANNEL").c_str());
        call.kind = name == "get_status" ? step_kind::get_status
                    : name == "isready"  ? step_kind::isready
                                         : step_kind::get_count;
        call.board = integer(words[2]);
        call.channel = integer(words[3]);
    } else if (name == "start") {
        expect_words(words, 5, "start BOARD CHANNEL PARAM");
        call.kind = step_kind::start;
        call.board = integer(words[2]);
        call.channel = integer(words[3]);
        call.mode_param = integer(words[4]);
    } else if (name == "auto_count_channel") {
        expect_words(words, 5, "auto_count_channel BOARD CHANNEL SLOT");
        call.kind = step_kind::auto_count_channel;
        call.board = integer(words[2]);
        call.channel = integer(words[3]);
        slot(words[4], call);
    } else if (name == "auto_counts_board") {
        expect_words(words, 4, "auto_counts_board BOARD SLOT");
        call.kind = step_kind::auto_counts_board;
        call.board = integer(words[2]);
        slot(words[3], call);
    } else if (name == "loader_notification") {
        expect_words(words, 3, "loader_notification REASON");
        call.kind = step_kind::loader_notification;
        call.reason = bits_of_integer(words[2]);
    } else if (name == "advance") {
        expect_words(words, 3, "advance MILLISECONDS");
        call.kind = step_kind::advance;
        // Read as unsigned bits, so "-1" is accepted and means 4294967295 milliseconds.
        call.milliseconds = bits_of_integer(words[2]);
    } else if (name == "bus") {
        // A bus statement has no fixed length, so only its presence is checked here.
        if (words.size() < 3) {
            throw refusal{"expected a statement after \"step bus\""};
        }
        call.kind = step_kind::bus_statement;
        // The words are joined again with single spaces, whatever spacing the line had.
        for (size_t word = 2; word < words.size(); ++word) {
            call.statement += (word > 2 ? " " : "") + words[word];
        }
    } else {
        throw refusal{"unknown step \"" + name + "\""};
    }
    return call;
}

// `fault count-search lies N` with a count whose walk would not end in a fuzzer's time.
void refuse_long_walks(const std::vector<std::string> &words) {
    // Anything of another shape passes, including the empty statement of a step that is not a bus
    // step.
    if (words.size() < 4 || words[0] != "fault" || words[1] != "count-search" ||
        words[2] != "lies") {
        return;
    }
    uint32_t count = 0;
    try {
        count = bits_of_integer(words[3]);
    } catch (const refusal &) {
        return; // the bus refuses it
    }
    constexpr uint32_t most_negative = 0x80000000U;
    // 64 passes, 65 and 0x80000000 are refused, and 0x80000001 passes.
    if (count > MOST_WALKED_COUNT && count <= most_negative) {
        throw refusal{"a lying count from " + std::to_string(MOST_WALKED_COUNT + 1) +
                      " to 2^31 makes a walk too long to fuzz"};
    }
}

} // namespace

// The first refusal discards the whole run; `why` is written only then.
std::optional<scenario> read_scenario(const std::string &text, std::string &why) {
    scenario run;
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        try {
            const std::vector<std::string> words = words_of(line);
            const bool is_step = !words.empty() && words[0] == "step";
            if (is_step) {
                run.steps.push_back(step_of(words));
                // Without a '#', find gives npos and substr keeps the whole line.
                run.steps.back().line = line.substr(0, line.find('#'));
                // A fault can also be injected between two calls, so the statement inside a bus
                // step gets the same check as a bus line.
                refuse_long_walks(words_of(run.steps.back().statement));
                if (run.steps.size() > MAX_STEPS) {
                    throw refusal{"more than " + std::to_string(MAX_STEPS) + " steps"};
                }
            } else {
                refuse_long_walks(words);
            }
            // Bus statements keep their line numbers, so that the bus's messages point at them.
            run.bus += (is_step ? std::string() : line) + "\n";
        } catch (const refusal &refused) {
            why = "line " + std::to_string(line_number) + ": " + refused.text;
            return std::nullopt;
        }
    }
    return run;
}

} // namespace fuzzing

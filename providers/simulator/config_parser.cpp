// SPDX-License-Identifier: MIT
// The configuration text of a simulated bus: one statement a line, `#` comments.
#include "bus_description.h"
#include "pci_statement.h"
#include "sim_control.h"
#include "statement_words.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace zelk_sim {

std::string excerpt(const std::string &word) {
    std::string shown;
    size_t characters = 0;
    for (const char character : word) {
        if (characters == MOST_QUOTED_CHARACTERS) {
            shown += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown += character;
        } else {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
        ++characters;
    }
    return shown;
}

std::string quoted(const std::string &word) {
    return "\"" + excerpt(word) + "\"";
}

namespace {

std::string hex(uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::uppercase << std::hex << value;
    return text.str();
}

bool hexadecimal(const std::string &word) {
    return word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
}

} // namespace

uint32_t number(const std::string &word, const char *what, uint32_t highest) {
    const bool hex_word = hexadecimal(word);
    const char *first = word.data() + (hex_word ? 2 : 0);
    const char *last = word.data() + word.size();
    uint32_t value = 0;
    const auto [end, failure] = std::from_chars(first, last, value, hex_word ? 16 : 10);
    const bool digits_only = end == last && first != last;
    const bool too_large = failure == std::errc::result_out_of_range;
    if ((failure != std::errc() && !too_large) || !digits_only) {
        throw statement_error{std::string(what) + " " + quoted(word) + " is not a number"};
    }
    if (too_large || value > highest) {
        throw statement_error{std::string(what) + " " + excerpt(word) + " is above " +
                              (hex_word ? hex(highest) : std::to_string(highest))};
    }
    return value;
}

int32_t index_or_every(const std::string &word, const char *what, uint32_t highest) {
    if (word == "*") {
        return EVERY;
    }
    return static_cast<int32_t>(number(word, what, highest));
}

void expect_words(const std::vector<std::string> &words, size_t count, const char *usage) {
    if (words.size() != count) {
        throw statement_error{std::string("expected \"") + usage + "\""};
    }
}

namespace {

uint16_t window_base(const std::string &word) {
    const uint32_t base = number(word, "I/O base", HIGHEST_PORT - (WINDOW_PORTS - 1));
    if (base % WINDOW_PORTS != 0) {
        throw statement_error{"I/O base " + excerpt(word) + " is not a multiple of 16"};
    }
    return static_cast<uint16_t>(base);
}

class description_builder {
public:
    void statement(const std::vector<std::string> &words, int line) {
        const std::string &keyword = words[0];
        if (keyword == "boards") {
            boards(words);
        } else if (keyword == "board") {
            board(words);
        } else if (keyword == "bridge") {
            bridge(words);
        } else if (keyword == "device") {
            device(words);
        } else if (keyword == "fault") {
            fault(words, line);
        } else if (keyword == "rate") {
            rate(words, line);
        } else if (keyword == "port") {
            bus_.ports.push_back(parse_port(words, line));
        } else if (keyword == "register") {
            bus_.registers.push_back(parse_register(words, line));
        } else if (keyword == "pci") {
            pci(words);
        } else if (keyword == "quirk") {
            bus_.quirks |= parse_quirk(words);
        } else if (keyword == "handles") {
            bus_.first_handle = parse_first_handle(words);
        } else if (keyword == "clock") {
            parse_clock(words, bus_.clock);
        } else {
            throw statement_error{"unknown statement " + quoted(keyword) +
                                  " (expected boards, board, bridge, device, pci, fault, rate, "
                                  "port, register, quirk, handles or clock)"};
        }
    }

    bus_description result() const { return bus_; }

private:
    void claim_device_slot() const {
        if (bus_.devices.size() >= static_cast<size_t>(MAX_DEVICES)) {
            throw statement_error{"more than " + std::to_string(MAX_DEVICES) + " devices"};
        }
    }

    void claim_window(uint16_t base) {
        for (const uint16_t taken : windows_) {
            if (taken == base) {
                throw statement_error{"the I/O window at " + hex(base) +
                                      " overlaps another device's window"};
            }
        }
        windows_.push_back(base);
    }

    // The default bus with that many boards, as the first devices of the bus.
    void boards(const std::vector<std::string> &words) {
        expect_words(words, 2, "boards COUNT");
        const auto count = static_cast<int32_t>(number(words[1], "boards", MAX_BOARDS));
        if (!bus_.devices.empty()) {
            throw statement_error{"boards must come before any board, bridge or device"};
        }
        for (const device_entry &entry : default_bus(count).devices) {
            if (entry.io_base) {
                claim_window(*entry.io_base);
            }
            boards_ += entry.kind == device_kind::board ? 1 : 0;
            bus_.devices.push_back(entry);
        }
    }

    void board(const std::vector<std::string> &words) {
        if (words.size() != 2 && words.size() != 2 + CHANNELS_PER_BOARD) {
            throw statement_error{"expected \"board BASE\" or \"board BASE RATE0 RATE1 RATE2 "
                                  "RATE3\""};
        }
        if (boards_ >= MAX_BOARDS) {
            throw statement_error{"more than " + std::to_string(MAX_BOARDS) + " boards"};
        }
        claim_device_slot();
        device_entry entry;
        entry.kind = device_kind::board;
        entry.io_base = window_base(words[1]);
        if (words.size() > 2) {
            std::array<uint32_t, CHANNELS_PER_BOARD> rates{};
            for (size_t channel = 0; channel < rates.size(); ++channel) {
                rates[channel] = number(words[2 + channel], "rate", MAX_RATE);
            }
            entry.rates = rates;
        }
        claim_window(*entry.io_base);
        bus_.devices.push_back(entry);
        ++boards_;
    }

    void bridge(const std::vector<std::string> &words) {
        if (words.size() != 2 && words.size() != 3) {
            throw statement_error{"expected \"bridge SUBSYSTEM\" or \"bridge SUBSYSTEM BASE\""};
        }
        claim_device_slot();
        device_entry entry;
        entry.kind = device_kind::bridge;
        entry.subsystem_id = number(words[1], "subsystem ID", 0xFFFF);
        if (entry.subsystem_id == BOARD_SUBSYSTEM_ID) {
            throw statement_error{"a bridge with subsystem ID 0x2496 is a counter board: use a "
                                  "board statement"};
        }
        if (words.size() == 3) {
            entry.io_base = window_base(words[2]);
            claim_window(*entry.io_base);
        }
        bus_.devices.push_back(entry);
    }

    void device(const std::vector<std::string> &words) {
        expect_words(words, 3, "device VENDOR DEVICE");
        claim_device_slot();
        device_entry entry;
        entry.vendor_id = number(words[1], "vendor ID", 0xFFFF);
        entry.device_id = number(words[2], "device ID", 0xFFFF);
        if (entry.vendor_id == BRIDGE_VENDOR_ID && entry.device_id == BRIDGE_DEVICE_ID) {
            throw statement_error{"a 9050 bridge is declared with a board or bridge statement"};
        }
        bus_.devices.push_back(entry);
    }

    void pci(const std::vector<std::string> &words) {
        device_entry entry = parse_pci(words);
        if (board_window(entry) && boards_ >= MAX_BOARDS) {
            throw statement_error{"more than " + std::to_string(MAX_BOARDS) + " boards"};
        }
        claim_device_slot();
        boards_ += board_window(entry) ? 1 : 0;
        bus_.devices.push_back(entry);
    }

    void fault(const std::vector<std::string> &statement, int line) {
        std::vector<std::string> words = statement;
        const std::optional<uint32_t> status = take_status(words);
        const std::optional<call_selection> calls = take_calls(words);
        if (words.size() < 2) {
            throw statement_error{"expected a fault after \"fault\""};
        }
        const std::string &kind = words[1];
        fault_entry entry;
        entry.line = line;
        if (kind == "count-search" && words.size() > 2) {
            expect_words(words, 4, "fault count-search lies COUNT");
            expect_keyword(words[2], "lies");
            entry.kind = fault_kind::count_lie;
            entry.value = number(words[3], "count", UINT32_MAX);
        } else if (kind == "count-search") {
            entry.kind = fault_kind::count_search;
        } else if (kind == "index-search" && words.size() > 3) {
            expect_words(words, 5, "fault index-search INDEX hands-back INDEX");
            expect_keyword(words[3], "hands-back");
            entry.kind = fault_kind::hands_back;
            entry.first = index_or_every(words[2], "index", MAX_DEVICES - 1);
            entry.hand_back = parse_hand_back(words[4]);
        } else if (kind == "index-search" || kind == "open" || kind == "busy") {
            expect_words(words, 3, ("fault " + kind + " INDEX").c_str());
            entry.kind = kind == "open"   ? fault_kind::open
                         : kind == "busy" ? fault_kind::busy
                                          : fault_kind::index_search;
            entry.first = index_or_every(words[2], "index", MAX_DEVICES - 1);
        } else if (kind == "config-read") {
            expect_words(words, 4, "fault config-read INDEX REGISTER");
            entry.kind = fault_kind::config_read;
            entry.first = index_or_every(words[2], "index", MAX_DEVICES - 1);
            entry.second = index_or_every(words[3], "register", 0xFF);
        } else if (kind == "port-read") {
            expect_words(words, 5, "fault port-read BOARD CHANNEL OFFSET");
            entry.kind = fault_kind::port_read;
            board_and_channel(words, entry);
            entry.third = index_or_every(words[4], "offset", 3);
        } else if (kind == "port-write" || kind == "restless") {
            expect_words(words, 4,
                         kind == "restless" ? "fault restless BOARD CHANNEL"
                                            : "fault port-write BOARD CHANNEL");
            entry.kind = kind == "restless" ? fault_kind::restless : fault_kind::port_write;
            board_and_channel(words, entry);
        } else if (kind == "ready-stuck") {
            expect_words(words, 5, "fault ready-stuck BOARD CHANNEL set|clear");
            entry.kind = fault_kind::ready_stuck;
            board_and_channel(words, entry);
            if (words[4] != "set" && words[4] != "clear") {
                throw statement_error{"a stuck ready bit is \"set\" or \"clear\", not " +
                                      quoted(words[4])};
            }
            entry.setting =
                words[4] == "set" ? ZELK_SIM_READY_STUCK_SET : ZELK_SIM_READY_STUCK_CLEAR;
        } else if (kind == "call") {
            if (words.size() < 4 || calls) {
                throw statement_error{"expected \"fault call OPERATION N[,N...] [of every P]\""};
            }
            entry.kind = fault_kind::nth_call;
            entry.first = operation(words[2]);
            entry.calls = call_numbers(words, 3);
        } else {
            throw statement_error{"unknown fault " + quoted(kind) +
                                  " (expected count-search, index-search, config-read, open, "
                                  "busy, port-read, port-write, ready-stuck, restless or call)"};
        }
        if (status) {
            answer_with(entry, *status);
        }
        if (calls) {
            fail_only(entry, *calls);
        }
        bus_.faults.push_back(entry);
    }

    // Faults that change an answer rather than make an operation fail take no call numbers and
    // no status.
    static bool fails_calls(fault_kind kind) {
        switch (kind) {
        case fault_kind::busy:
        case fault_kind::ready_stuck:
        case fault_kind::restless:
        case fault_kind::count_lie:
        case fault_kind::hands_back:
            return false;
        default:
            return true;
        }
    }

    // A fault that makes an operation fail makes only the calls `calls` selects fail.
    static void fail_only(fault_entry &entry, const call_selection &calls) {
        if (!fails_calls(entry.kind)) {
            throw statement_error{"this fault fails no call: it takes no call numbers"};
        }
        entry.calls = calls;
    }

    // A fault that makes an operation fail answers `status` instead of the simulator's own.
    static void answer_with(fault_entry &entry, uint32_t status) {
        if (!fails_calls(entry.kind)) {
            throw statement_error{"this fault fails no operation: it takes no status"};
        }
        entry.status = status;
    }

    static void expect_keyword(const std::string &word, const char *keyword) {
        if (word != keyword) {
            throw statement_error{std::string("expected \"") + keyword + "\", not " + quoted(word)};
        }
    }

    // rate BOARD CHANNEL ramp|wander LOW HIGH PERIOD_MS
    void rate(const std::vector<std::string> &words, int line) {
        constexpr uint32_t longest_period_ms = 3'600'000;
        constexpr int64_t ns_per_ms = 1'000'000;
        expect_words(words, 7, "rate BOARD CHANNEL ramp|wander LOW HIGH PERIOD_MS");
        motion_entry entry;
        entry.line = line;
        entry.board = index_or_every(words[1], "board", MAX_BOARDS - 1);
        entry.channel = index_or_every(words[2], "channel", CHANNELS_PER_BOARD - 1);
        if (words[3] != "ramp" && words[3] != "wander") {
            throw statement_error{"a rate moves by \"ramp\" or \"wander\", not " +
                                  quoted(words[3])};
        }
        entry.motion.shape = words[3] == "ramp" ? rate_shape::ramp : rate_shape::wander;
        entry.motion.low = number(words[4], "rate", MAX_RATE);
        entry.motion.high = number(words[5], "rate", MAX_RATE);
        if (entry.motion.low > entry.motion.high) {
            throw statement_error{"the lower rate " + excerpt(words[4]) + " is above the upper " +
                                  excerpt(words[5])};
        }
        const uint32_t period_ms = number(words[6], "period", longest_period_ms);
        if (period_ms == 0) {
            throw statement_error{"a period of 0 ms: the rate would jump, not move"};
        }
        entry.motion.period_ns = static_cast<int64_t>(period_ms) * ns_per_ms;
        bus_.motions.push_back(entry);
    }

    static int32_t operation(const std::string &word) {
        const char *const names[SDK_CALL_KINDS] = {"find",  "config-read", "open",
                                                   "close", "port-read",   "port-write"};
        for (int32_t call = 0; call < SDK_CALL_KINDS; ++call) {
            if (word == names[call]) {
                return call;
            }
        }
        throw statement_error{"unknown operation " + quoted(word) +
                              " (expected find, config-read, open, close, port-read or "
                              "port-write)"};
    }

    static void board_and_channel(const std::vector<std::string> &words, fault_entry &entry) {
        entry.first = index_or_every(words[2], "board", MAX_BOARDS - 1);
        entry.second = index_or_every(words[3], "channel", CHANNELS_PER_BOARD - 1);
    }

    bus_description bus_;
    std::vector<uint16_t> windows_;
    int32_t boards_ = 0;
};

} // namespace

std::vector<std::string> words_of(const std::string &line) {
    std::istringstream stream(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

std::optional<bus_description> parse_bus_description(const std::string &text, std::string &error) {
    description_builder builder;
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) {
            continue;
        }
        try {
            builder.statement(words, line_number);
        } catch (const statement_error &failure) {
            error = "line " + std::to_string(line_number) + ": " + failure.text;
            return std::nullopt;
        }
    }
    return builder.result();
}

} // namespace zelk_sim

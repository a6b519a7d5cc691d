// SPDX-License-Identifier: MIT
#include "user_statements.h"

namespace zelk_sim {

namespace {

using arguments = statement_arguments;

constexpr uint32_t LONGEST_PERIOD_MS = 3'600'000;
constexpr int64_t NS_PER_MS = 1'000'000;
constexpr uint32_t HIGHEST_CONFIG_OFFSET = 0xFF;
constexpr uint32_t HIGHEST_CHANNEL_OFFSET = 3;

uint16_t window_base(const std::string &word) {
    const uint32_t base = number(word, "I/O base", HIGHEST_PORT - (WINDOW_PORTS - 1));
    if (base % WINDOW_PORTS != 0) {
        throw statement_error{"I/O base " + excerpt(word) + " is not a multiple of 16"};
    }
    return static_cast<uint16_t>(base);
}

int32_t device_index(const std::string &word) {
    return index_or_every(word, "index", MAX_DEVICES - 1);
}

void board_and_channel(const arguments &words, fault_entry &entry) {
    entry.first = index_or_every(words[0], "board", MAX_BOARDS - 1);
    entry.second = index_or_every(words[1], "channel", CHANNELS_PER_BOARD - 1);
}

void boards(bus_builder &builder, const arguments &words) {
    words.expect(1);
    builder.add_default_bus(static_cast<int32_t>(number(words[0], "boards", MAX_BOARDS)));
}

void board(bus_builder &builder, const arguments &words) {
    if (words.count() != 1 && words.count() != 1 + CHANNELS_PER_BOARD) {
        words.refuse();
    }
    device_entry entry;
    entry.kind = device_kind::board;
    entry.io_base = window_base(words[0]);
    if (words.count() > 1) {
        std::array<uint32_t, CHANNELS_PER_BOARD> rates{};
        for (size_t channel = 0; channel < rates.size(); ++channel) {
            rates[channel] = number(words[1 + channel], "rate", MAX_RATE);
        }
        entry.rates = rates;
    }
    builder.add_device(entry);
}

void bridge(bus_builder &builder, const arguments &words) {
    if (words.count() != 1 && words.count() != 2) {
        words.refuse();
    }
    device_entry entry;
    entry.kind = device_kind::bridge;
    entry.subsystem_id = number(words[0], "subsystem ID", 0xFFFF);
    if (entry.subsystem_id == BOARD_SUBSYSTEM_ID) {
        throw statement_error{"a bridge with subsystem ID 0x2496 is a counter board: use a "
                              "board statement"};
    }
    if (words.count() == 2) {
        entry.io_base = window_base(words[1]);
    }
    builder.add_device(entry);
}

void device(bus_builder &builder, const arguments &words) {
    words.expect(2);
    device_entry entry;
    entry.vendor_id = number(words[0], "vendor ID", 0xFFFF);
    entry.device_id = number(words[1], "device ID", 0xFFFF);
    if (entry.vendor_id == BRIDGE_VENDOR_ID && entry.device_id == BRIDGE_DEVICE_ID) {
        throw statement_error{"a 9050 bridge is declared with a board or bridge statement"};
    }
    builder.add_device(entry);
}

fault_entry fault_of(fault_kind kind, const arguments &words) {
    fault_entry entry;
    entry.kind = kind;
    entry.line = words.line();
    return entry;
}

void count_search_fault(bus_builder &builder, const arguments &words) {
    words.expect(0);
    builder.add_fault(fault_of(fault_kind::count_search, words));
}

void device_fault(bus_builder &builder, const arguments &words, fault_kind kind) {
    words.expect(1);
    fault_entry entry = fault_of(kind, words);
    entry.first = device_index(words[0]);
    if (kind == fault_kind::busy) {
        entry.failure.status = ZELK_SIM_STATUS_BUSY;
    }
    builder.add_fault(entry);
}

void config_read_fault(bus_builder &builder, const arguments &words) {
    words.expect(2);
    fault_entry entry = fault_of(fault_kind::config_read, words);
    entry.first = device_index(words[0]);
    entry.second = index_or_every(words[1], "register", HIGHEST_CONFIG_OFFSET);
    builder.add_fault(entry);
}

void port_read_fault(bus_builder &builder, const arguments &words) {
    words.expect(3);
    fault_entry entry = fault_of(fault_kind::port_read, words);
    board_and_channel(words, entry);
    entry.third = index_or_every(words[2], "offset", HIGHEST_CHANNEL_OFFSET);
    builder.add_fault(entry);
}

void channel_fault(bus_builder &builder, const arguments &words, fault_kind kind) {
    words.expect(2);
    fault_entry entry = fault_of(kind, words);
    board_and_channel(words, entry);
    builder.add_fault(entry);
}

void ready_stuck_fault(bus_builder &builder, const arguments &words) {
    words.expect(3);
    fault_entry entry = fault_of(fault_kind::ready_stuck, words);
    board_and_channel(words, entry);
    if (words[2] != "set" && words[2] != "clear") {
        throw statement_error{"a stuck ready bit is \"set\" or \"clear\", not " + quoted(words[2])};
    }
    entry.stuck_set = words[2] == "set";
    builder.add_fault(entry);
}

void rate(bus_builder &builder, const arguments &words) {
    words.expect(6);
    motion_entry entry;
    entry.line = words.line();
    entry.board = index_or_every(words[0], "board", MAX_BOARDS - 1);
    entry.channel = index_or_every(words[1], "channel", CHANNELS_PER_BOARD - 1);
    if (words[2] != "ramp" && words[2] != "wander") {
        throw statement_error{"a rate moves by \"ramp\" or \"wander\", not " + quoted(words[2])};
    }
    entry.motion.shape = words[2] == "ramp" ? rate_shape::ramp : rate_shape::wander;
    entry.motion.low = number(words[3], "rate", MAX_RATE);
    entry.motion.high = number(words[4], "rate", MAX_RATE);
    if (entry.motion.low > entry.motion.high) {
        throw statement_error{"the lower rate " + excerpt(words[3]) + " is above the upper " +
                              excerpt(words[4])};
    }
    const uint32_t period_ms = number(words[5], "period", LONGEST_PERIOD_MS);
    if (period_ms == 0) {
        throw statement_error{"a period of 0 ms: the rate would jump, not move"};
    }
    entry.motion.period_ns = static_cast<int64_t>(period_ms) * NS_PER_MS;
    builder.add_motion(entry);
}

struct user_statement {
    statement_form form;
    void (*parse)(bus_builder &, const arguments &);
};

const user_statement USER_STATEMENTS[] = {
    {{"boards", "COUNT"}, boards},
    {{"board", "BASE [RATE0 RATE1 RATE2 RATE3]"}, board},
    {{"bridge", "SUBSYSTEM [BASE]"}, bridge},
    {{"device", "VENDOR DEVICE"}, device},
    {{"fault count-search", ""}, count_search_fault},
    {{"fault index-search", "INDEX"},
     [](bus_builder &builder, const arguments &words) {
         device_fault(builder, words, fault_kind::index_search);
     }},
    {{"fault config-read", "INDEX REGISTER"}, config_read_fault},
    {{"fault open", "INDEX"},
     [](bus_builder &builder, const arguments &words) {
         device_fault(builder, words, fault_kind::open);
     }},
    {{"fault busy", "INDEX"},
     [](bus_builder &builder, const arguments &words) {
         device_fault(builder, words, fault_kind::busy);
     }},
    {{"fault port-read", "BOARD CHANNEL OFFSET"}, port_read_fault},
    {{"fault port-write", "BOARD CHANNEL"},
     [](bus_builder &builder, const arguments &words) {
         channel_fault(builder, words, fault_kind::port_write);
     }},
    {{"fault ready-stuck", "BOARD CHANNEL set|clear"}, ready_stuck_fault},
    {{"fault restless", "BOARD CHANNEL"},
     [](bus_builder &builder, const arguments &words) {
         channel_fault(builder, words, fault_kind::restless);
     }},
    {{"rate", "BOARD CHANNEL ramp|wander LOW HIGH PERIOD_MS"}, rate},
};

} // namespace

void bus_builder::claim_window(uint16_t base) {
    for (const uint16_t taken : windows_) {
        if (taken == base) {
            throw statement_error{"the I/O window at " + hex(base) +
                                  " overlaps another device's window"};
        }
    }
    windows_.push_back(base);
}

void bus_builder::add_device(const device_entry &entry) {
    const bool board = board_window(entry).has_value();
    if (board && boards_ >= MAX_BOARDS) {
        throw statement_error{"more than " + std::to_string(MAX_BOARDS) + " boards"};
    }
    if (bus_.devices.size() >= static_cast<size_t>(MAX_DEVICES)) {
        throw statement_error{"more than " + std::to_string(MAX_DEVICES) + " devices"};
    }
    if (entry.io_base) {
        claim_window(*entry.io_base);
    }
    bus_.devices.push_back(entry);
    boards_ += board ? 1 : 0;
}

void bus_builder::add_default_bus(int32_t boards) {
    if (!bus_.devices.empty()) {
        throw statement_error{"boards must come before any board, bridge or device"};
    }
    for (const device_entry &entry : default_bus(boards).devices) {
        add_device(entry);
    }
}

const std::vector<statement_form> &user_forms() {
    static const std::vector<statement_form> forms = [] {
        std::vector<statement_form> listed;
        for (const user_statement &statement : USER_STATEMENTS) {
            listed.push_back(statement.form);
        }
        return listed;
    }();
    return forms;
}

void parse_user_statement(size_t form, bus_builder &builder, const statement_arguments &arguments) {
    USER_STATEMENTS[form].parse(builder, arguments);
}

std::optional<bus_description> parse_bus_description(const std::string &text, std::string &error) {
    bus_builder builder;
    const bool parsed =
        parse_lines(text, error, [&](const std::vector<std::string> &words, int line) {
            const statement_arguments arguments = match_statement(words, user_forms(), line);
            parse_user_statement(arguments.form_index(), builder, arguments);
        });
    if (!parsed) {
        return std::nullopt;
    }
    return builder.description();
}

} // namespace zelk_sim

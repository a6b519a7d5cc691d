// SPDX-License-Identifier: MIT
#include "serve/served_text.h"

#include "watch/utc_time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

namespace zelk_tool {

namespace {

std::string number_text(uint64_t value) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

std::string number_text(int64_t value) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

std::string number_text(int32_t value) {
    return number_text(int64_t{value});
}

// The shortest text that reads back as the same double.
std::string number_text(double value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

// A label value as the exposition format quotes it.
std::string label_value(const std::string &text) {
    std::string quoted;
    for (const char letter : text) {
        if (letter == '\\' || letter == '"') {
            quoted += '\\';
            quoted += letter;
        } else if (letter == '\n') {
            quoted += "\\n";
        } else {
            quoted += letter;
        }
    }
    return quoted;
}

std::string channel_labels(const channel_address &where) {
    return "{board=\"" + number_text(where.board) + "\",channel=\"" + number_text(where.channel) +
           "\"}";
}

void family_head(std::string &text, const char *name, const char *type, const char *help) {
    text += "# HELP ";
    text += name;
    text += ' ';
    text += help;
    text += "\n# TYPE ";
    text += name;
    text += ' ';
    text += type;
    text += '\n';
}

// One family of channel samples; `value` answers "" for a channel that has none yet.
void channel_family(std::string &text, const readings_snapshot &snapshot, const char *name,
                    const char *type, const char *help,
                    const std::function<std::string(const channel_figures &)> &value) {
    family_head(text, name, type, help);
    for (const channel_figures &channel : snapshot.channels) {
        const std::string sample = value(channel);
        if (!sample.empty()) {
            text += name;
            text += channel_labels(channel.where);
            text += ' ';
            text += sample;
            text += '\n';
        }
    }
}

// A board is up while every one of its served channels delivers.
std::map<int32_t, bool> boards_up(const readings_snapshot &snapshot) {
    std::map<int32_t, bool> up;
    for (const channel_figures &channel : snapshot.channels) {
        const auto found = up.emplace(channel.where.board, true).first;
        found->second = found->second && channel.delivering;
    }
    return up;
}

std::string hexadecimal(int32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::optional<double> rate_of(const channel_figures &channel) {
    if (!channel.last_count || !channel.gate_seconds || *channel.gate_seconds <= 0.0) {
        return std::nullopt;
    }
    return *channel.last_count / *channel.gate_seconds;
}

template <typename number>
std::string json_value(const std::optional<number> &value) {
    return value ? number_text(*value) : std::string("null");
}

} // namespace

std::string metrics_text(const readings_snapshot &snapshot) {
    std::string text;
    text.reserve(256 + snapshot.channels.size() * 200);
    channel_family(
        text, snapshot, "zelk_counts_total", "counter",
        "Pulses counted: the sum of the counts the channel delivered since zelk serve started.",
        [](const channel_figures &channel) { return number_text(channel.counts_sum); });
    channel_family(text, snapshot, "zelk_readings_total", "counter",
                   "Counts the channel delivered since zelk serve started.",
                   [](const channel_figures &channel) { return number_text(channel.readings); });
    channel_family(text, snapshot, "zelk_last_reading", "gauge", "The channel's latest count.",
                   [](const channel_figures &channel) {
                       return channel.last_count ? number_text(*channel.last_count) : std::string();
                   });
    channel_family(
        text, snapshot, "zelk_gate_seconds", "gauge",
        "The channel's gate, as its deliveries measure it.", [](const channel_figures &channel) {
            return channel.gate_seconds ? number_text(*channel.gate_seconds) : std::string();
        });
    family_head(text, "zelk_up", "gauge",
                "1 while every served channel of the board delivers, 0 when one has given no count "
                "for a second.");
    for (const auto &[board, up] : boards_up(snapshot)) {
        text += "zelk_up{board=\"" + number_text(board) + "\"} " + (up ? "1\n" : "0\n");
    }
    family_head(text, "zelk_board_info", "gauge",
                "A served board: its bus, slot and I/O base, and the SDK provider that answers "
                "for it. Always 1.");
    for (const board_identity &board : snapshot.boards) {
        text += "zelk_board_info{board=\"" + number_text(board.board) + "\",bus=\"" +
                number_text(board.bus) + "\",slot=\"" + number_text(board.slot) + "\",io_base=\"" +
                hexadecimal(board.io_base) + "\",provider=\"" + label_value(snapshot.provider) +
                "\"} 1\n";
    }
    return text;
}

std::string readings_json(const readings_snapshot &snapshot) {
    std::string text = "[";
    for (const channel_figures &channel : snapshot.channels) {
        if (text.size() > 1) {
            text += ",";
        }
        text += "\n{\"board\":" + number_text(channel.where.board) +
                ",\"channel\":" + number_text(channel.where.channel) +
                ",\"count\":" + json_value(channel.last_count) +
                ",\"gate_seconds\":" + json_value(channel.gate_seconds) +
                ",\"rate_hz\":" + json_value(rate_of(channel)) + ",\"utc\":" +
                (channel.last_unix_ms ? "\"" + utc_text(*channel.last_unix_ms) + "\"" : "null") +
                ",\"readings\":" + number_text(channel.readings) +
                ",\"counts_total\":" + number_text(channel.counts_sum) +
                ",\"delivering\":" + (channel.delivering ? "true" : "false") + ",\"recent\":[";
        for (size_t point = 0; point < channel.recent.size(); ++point) {
            text += point == 0 ? "" : ",";
            text += json_value(channel.recent[point]);
        }
        text += "]}";
    }
    text += "\n]\n";
    return text;
}

} // namespace zelk_tool

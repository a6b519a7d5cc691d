// SPDX-License-Identifier: MIT
#include "scripted_answers.h"

#include "bus_description.h"
#include "sdk/bridge_sdk.h"
#include "statement_words.h"

namespace zelk_sim {

namespace {

constexpr uint32_t HIGHEST_CONFIG_REGISTER = 0xFC;
constexpr uint32_t CONFIG_REGISTER_ALIGNMENT = 4;
constexpr uint32_t HIGHEST_CHANNEL_OFFSET = 3;
constexpr size_t PORT_WORDS_BEFORE_BYTES = 4;

} // namespace

uint8_t scripted_bytes::answer() {
    const uint8_t byte = bytes_[next_];
    if (next_ + 1 < bytes_.size()) {
        ++next_;
    }
    return byte;
}

port_entry parse_port(const std::vector<std::string> &words, int line) {
    if (words.size() <= PORT_WORDS_BEFORE_BYTES) {
        throw statement_error{"expected \"port BOARD CHANNEL OFFSET VALUE...\""};
    }
    port_entry entry;
    entry.line = line;
    entry.board = index_or_every(words[1], "board", MAX_BOARDS - 1);
    entry.channel = index_or_every(words[2], "channel", CHANNELS_PER_BOARD - 1);
    entry.offset = index_or_every(words[3], "offset", HIGHEST_CHANNEL_OFFSET);
    for (size_t word = PORT_WORDS_BEFORE_BYTES; word < words.size(); ++word) {
        entry.bytes.push_back(static_cast<uint8_t>(number(words[word], "byte", 0xFF)));
    }
    return entry;
}

register_entry parse_register(const std::vector<std::string> &words, int line) {
    expect_words(words, 4, "register INDEX REGISTER VALUE");
    register_entry entry;
    entry.line = line;
    entry.index = index_or_every(words[1], "index", MAX_DEVICES - 1);
    entry.offset = number(words[2], "register", HIGHEST_CONFIG_REGISTER);
    if (entry.offset % CONFIG_REGISTER_ALIGNMENT != 0) {
        throw statement_error{"register " + excerpt(words[2]) + " is not a multiple of 4"};
    }
    entry.value = number(words[3], "value", UINT32_MAX);
    return entry;
}

std::optional<uint32_t> take_status(std::vector<std::string> &words) {
    if (words.size() < 2 || words[words.size() - 2] != "status") {
        return std::nullopt;
    }
    const uint32_t status = number(words.back(), "status", UINT32_MAX);
    if (status == SDK_SUCCESS) {
        throw statement_error{"a fault answers a status other than success (512)"};
    }
    words.resize(words.size() - 2);
    return status;
}

} // namespace zelk_sim

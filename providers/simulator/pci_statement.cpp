// SPDX-License-Identifier: MIT
#include "pci_statement.h"

#include "statement_words.h"

namespace zelk_sim {

namespace {

constexpr size_t IDENTITY_WORDS = 3; // pci VENDOR DEVICE

} // namespace

device_entry parse_pci(const std::vector<std::string> &words) {
    const char *usage = "expected \"pci VENDOR DEVICE [subsystem REGISTER] [bar2 REGISTER]\"";
    if (words.size() < IDENTITY_WORDS || (words.size() - IDENTITY_WORDS) % 2 != 0) {
        throw statement_error{usage};
    }
    device_entry entry;
    entry.kind = device_kind::pci;
    entry.vendor_id = number(words[1], "vendor ID", 0xFFFF);
    entry.device_id = number(words[2], "device ID", 0xFFFF);
    for (size_t word = IDENTITY_WORDS; word < words.size(); word += 2) {
        const uint32_t value = number(words[word + 1], "register", UINT32_MAX);
        if (words[word] == "subsystem") {
            entry.subsystem_register = value;
        } else if (words[word] == "bar2") {
            entry.bar2_register = value;
        } else {
            throw statement_error{std::string(usage) + ", not " + quoted(words[word])};
        }
    }
    return entry;
}

} // namespace zelk_sim

// SPDX-License-Identifier: MIT
#include "sysfs/pci_address.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t HIGHEST_BUS = 0xFF;
constexpr uint32_t HIGHEST_DEVICE = 0x1F;
constexpr uint32_t HIGHEST_FUNCTION = 0x7;
constexpr uint32_t BUS_BITS = 8;
constexpr uint32_t DEVICE_BITS = 5;
constexpr uint32_t HIGHEST_SLOT_NUMBER = (HIGHEST_FUNCTION << DEVICE_BITS) | HIGHEST_DEVICE;

int hex_digit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

// Reads hexadecimal digits up to `stop`, at most `most` of them and at least one, into *value.
const char *read_hex(const char *text, char stop, int most, uint32_t *value) {
    uint32_t result = 0;
    int digits = 0;
    while (*text != stop) {
        const int digit = hex_digit(*text);
        if (digit < 0 || digits == most) {
            return nullptr;
        }
        result = (result << 4U) | static_cast<uint32_t>(digit);
        ++digits;
        ++text;
    }
    if (digits == 0) {
        return nullptr;
    }
    *value = result;
    return text + 1;
}

} // namespace

bool parse_pci_address(const char *name, pci_address *address) {
    if (name == nullptr || std::strlen(name) >= PCI_ADDRESS_NAME_SIZE) {
        return false;
    }
    pci_address parsed{};
    const char *rest = read_hex(name, ':', 6, &parsed.domain);
    rest = rest == nullptr ? nullptr : read_hex(rest, ':', 2, &parsed.bus);
    rest = rest == nullptr ? nullptr : read_hex(rest, '.', 2, &parsed.device);
    rest = rest == nullptr ? nullptr : read_hex(rest, '\0', 1, &parsed.function);
    if (rest == nullptr || parsed.domain > HIGHEST_DOMAIN || parsed.device > HIGHEST_DEVICE ||
        parsed.function > HIGHEST_FUNCTION) {
        return false;
    }
    char canonical[PCI_ADDRESS_NAME_SIZE];
    if (!format_pci_address(parsed, canonical, sizeof canonical) ||
        std::strcmp(canonical, name) != 0) {
        return false;
    }
    *address = parsed;
    return true;
}

bool format_pci_address(const pci_address &address, char *name, size_t size) {
    const int length = std::snprintf(name, size, "%04x:%02x:%02x.%x", address.domain, address.bus,
                                     address.device, address.function);
    return length > 0 && static_cast<size_t>(length) < size;
}

bool address_before(const pci_address &left, const pci_address &right) {
    if (left.domain != right.domain) {
        return left.domain < right.domain;
    }
    if (left.bus != right.bus) {
        return left.bus < right.bus;
    }
    if (left.device != right.device) {
        return left.device < right.device;
    }
    return left.function < right.function;
}

bool same_address(const pci_address &left, const pci_address &right) {
    return !address_before(left, right) && !address_before(right, left);
}

uint32_t sdk_bus_number(const pci_address &address) {
    return (address.domain << BUS_BITS) | address.bus;
}

uint32_t sdk_slot_number(const pci_address &address) {
    return (address.function << DEVICE_BITS) | address.device;
}

bool address_of_sdk_numbers(uint32_t bus_number, uint32_t slot_number, pci_address *address) {
    const uint32_t domain = bus_number >> BUS_BITS;
    if (domain > HIGHEST_DOMAIN || slot_number > HIGHEST_SLOT_NUMBER) {
        return false;
    }
    address->domain = domain;
    address->bus = bus_number & HIGHEST_BUS;
    address->device = slot_number & HIGHEST_DEVICE;
    address->function = slot_number >> DEVICE_BITS;
    return true;
}

/* SPDX-License-Identifier: MIT */
// A PCI function's address as sysfs names its folder, "<domain>:<bus>:<device>.<function>" in
// lower-case hexadecimal (0000:03:00.0), and how it folds into the SDK's two numbers.
#ifndef ZELK_SDK_SYSFS_PCI_ADDRESS_H
#define ZELK_SDK_SYSFS_PCI_ADDRESS_H

#include <cstddef>
#include <cstdint>

struct pci_address {
    uint32_t domain;   // 0 to HIGHEST_DOMAIN
    uint32_t bus;      // 0 to 255
    uint32_t device;   // 0 to 31
    uint32_t function; // 0 to 7
};

// Room for the longest name this backend accepts, with its terminating zero.
constexpr size_t PCI_ADDRESS_NAME_SIZE = 16;

// The domain is folded into the upper 24 bits of the SDK's bus number; the one domain whose
// folding could equal SDK_ANY (all bits set) is left out.
constexpr uint32_t HIGHEST_DOMAIN = 0xFFFFFE;

// Parses a folder name. Only the exact form the kernel writes is accepted (lower-case digits,
// a domain of at least four digits without extra leading zeros), so an accepted name and its
// formatting agree, and the SDK's numbers always lead back to the same folder.
bool parse_pci_address(const char *name, pci_address *address);

// The kernel's folder name of the address; false when `size` is too small.
bool format_pci_address(const pci_address &address, char *name, size_t size);

// Ascending address order: domain, then bus, device, function.
bool address_before(const pci_address &left, const pci_address &right);
bool same_address(const pci_address &left, const pci_address &right);

// The SDK's numbers of a device. bus number = domain × 256 + bus, so on the usual single-domain
// machine it is the PCI bus number itself; slot number = function × 32 + device, so for the
// usual function 0 it is the PCI device number itself.
uint32_t sdk_bus_number(const pci_address &address);
uint32_t sdk_slot_number(const pci_address &address);

// The address the SDK's numbers name; false when they name none (SDK_ANY, a slot number from
// 256 up, or the left-out domain).
bool address_of_sdk_numbers(uint32_t bus_number, uint32_t slot_number, pci_address *address);

#endif

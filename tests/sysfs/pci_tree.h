/* SPDX-License-Identifier: MIT */
// A PCI devices folder built in a temporary folder, shaped like /sys/bus/pci/devices: one
// folder per device with `config`, `resource` and `resource2`, the files' modes as the kernel
// sets them. A tree points ZELK_SYSFS_ROOT at itself while it lives. resource2 is a plain file
// of the window's size, so a port access shows up as a byte at its offset.
#ifndef ZELK_TESTS_SYSFS_PCI_TREE_H
#define ZELK_TESTS_SYSFS_PCI_TREE_H

#include <cstdint>
#include <string>
#include <vector>

struct tree_device {
    std::string name; // "0000:03:00.0"
    uint16_t vendor_id = 0x10B5;
    uint16_t device_id = 0x9050;
    uint32_t subsystem_register = 0x249610B5; // config 0x2C
    uint32_t bar2_register = 0xE001;          // config 0x18
    size_t config_size = 256;                 // 64 is what an unprivileged reader sees
    // Resource line 2, for base address register 2; lines 0, 1 and 3 to 12 are empty.
    uint64_t window_start = 0xE000;
    uint64_t window_end = 0xE00F;
    uint64_t window_flags = 0x40101; // I/O, size-aligned
};

// A counter board at `name` whose I/O window starts at `io_base` and spans 16 ports.
tree_device counter_board(const std::string &name, uint16_t io_base);

class pci_tree {
public:
    pci_tree();
    ~pci_tree();
    pci_tree(const pci_tree &) = delete;
    pci_tree &operator=(const pci_tree &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &device, const std::string &file) const;

    void add(const tree_device &device);
    // Replaces a device file's contents, or removes it.
    void write_file(const std::string &device, const std::string &file,
                    const std::string &contents) const;
    void remove_file(const std::string &device, const std::string &file) const;
    // A folder entry that is not a device.
    void add_stray_entry(const std::string &name) const;

    // The bytes of a device's resource2 file, i.e. its port window.
    std::vector<uint8_t> window(const std::string &device) const;
    // How many of this process's descriptors are open on files of the tree.
    size_t files_open_here() const;
    void set_window_byte(const std::string &device, uint32_t offset, uint8_t value) const;

private:
    std::string root_;
};

// The text of a resource file whose line 2 is the given window.
std::string resource_text(uint64_t start, uint64_t end, uint64_t flags);

#endif

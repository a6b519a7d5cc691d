// SPDX-License-Identifier: MIT
#include "pci_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The window is the line with index 2; the other twelve are written as zeros.
constexpr size_t RESOURCE_LINES = 13;

// Stores the lowest byte first, whatever the host's byte order: 0x249610B5 at 0x2C becomes B5 10
// 96 24. Bytes past the end of the string are dropped, so a short config_size yields a truncated
// register instead of a write out of bounds.
void put_le32(std::string &bytes, size_t offset, uint32_t value) {
    for (size_t byte = 0; byte < 4 && offset + byte < bytes.size(); ++byte) {
        bytes[offset + byte] = static_cast<char>((value >> (8 * byte)) & 0xFFU);
    }
}

void write_with_mode(const std::string &path, const std::string &contents, fs::perms mode) {
    // The unnamed stream closes at the end of this statement, so the contents are in the file
    // before its mode changes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    fs::permissions(path, mode);
}

} // namespace

tree_device counter_board(const std::string &name, uint16_t io_base) {
    tree_device device;
    device.name = name;
    // In a PCI base address register a set lowest bit marks I/O space, so base 0xE000 reads back
    // as 0xE001.
    device.bar2_register = io_base | 1U;
    device.window_start = io_base;
    // The end is inclusive: 0xE000 + 15 = 0xE00F, which makes 16 ports.
    device.window_end = io_base + 15U;
    return device;
}

std::string resource_text(uint64_t start, uint64_t end, uint64_t flags) {
    std::string text;
    // A line takes 57 characters, three fields of 18 plus two spaces and the newline, so 80 bytes
    // leave room for the terminator.
    char line[80];
    for (size_t index = 0; index < RESOURCE_LINES; ++index) {
        const bool window = index == 2;
        std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n",
                      static_cast<unsigned long long>(window ? start : 0),
                      static_cast<unsigned long long>(window ? end : 0),
                      static_cast<unsigned long long>(window ? flags : 0));
        text += line;
    }
    return text;
}

pci_tree::pci_tree() {
    std::string pattern = (fs::temp_directory_path() / "zelk-pci-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, which is why it gets the
    // string's own buffer and root_ is copied only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    root_ = pattern;
    // Searchable by everyone, as /sys is, so a test may look at it without privileges.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // The variable belongs to the whole process: with two trees alive the later one is in effect,
    // and the destructor of either unsets it. Tests should keep one tree at a time.
    setenv("ZELK_SYSFS_ROOT", root_.c_str(), 1);
}

pci_tree::~pci_tree() {
    unsetenv("ZELK_SYSFS_ROOT");
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ignored);
}

std::string pci_tree::path(const std::string &device, const std::string &file) const {
    return root_ + "/" + device + "/" + file;
}

void pci_tree::add(const tree_device &device) {
    const std::string folder = root_ + "/" + device.name;
    // An existing folder is no error here, so adding a device again under the same name rewrites
    // its three files; tests use this to repair a device they broke.
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    std::string config(device.config_size, '\0');
    // The cast comes before the shift because a uint16_t would be promoted to int, and 0x9050
    // shifted by 16 does not fit in a signed 32-bit int. The result is 0x905010B5, device above
    // vendor.
    put_le32(config, 0x00, static_cast<uint32_t>(device.device_id) << 16U | device.vendor_id);
    put_le32(config, 0x18, device.bar2_register);
    put_le32(config, 0x2C, device.subsystem_register);
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    write_with_mode(folder + "/config", config, readable | fs::perms::owner_write);
    write_with_mode(folder + "/resource",
                    resource_text(device.window_start, device.window_end, device.window_flags),
                    readable);
    // Both ends count, so 0xE000 to 0xE00F gives 16 bytes. An end before the start gives an empty
    // file; the plain subtraction would wrap to a huge size.
    const size_t window_size =
        device.window_end >= device.window_start
            ? static_cast<size_t>(device.window_end - device.window_start + 1)
            : 0;
    write_with_mode(folder + "/resource2", std::string(window_size, '\0'),
                    fs::perms::owner_read | fs::perms::owner_write);
}

void pci_tree::write_file(const std::string &device, const std::string &file,
                          const std::string &contents) const {
    const std::string target = path(device, file);
    // A replaced file keeps its mode, so changing the contents does not also change who may read
    // it.
    const fs::perms mode = fs::exists(target) ? fs::status(target).permissions()
                                              : fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read;
    write_with_mode(target, contents, mode);
}

void pci_tree::remove_file(const std::string &device, const std::string &file) const {
    fs::remove(path(device, file));
}

void pci_tree::add_stray_entry(const std::string &name) const {
    std::ofstream(root_ + "/" + name) << "not a device\n";
}

std::vector<uint8_t> pci_tree::window(const std::string &device) const {
    std::ifstream file(path(device, "resource2"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

size_t pci_tree::files_open_here() const {
    size_t open = 0;
    for (const fs::directory_entry &descriptor : fs::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        const std::string target = fs::read_symlink(descriptor.path(), unreadable).string();
        open += target.rfind(root_ + "/", 0) == 0 ? 1U : 0U;
    }
    return open;
}

void pci_tree::set_window_byte(const std::string &device, uint32_t offset, uint8_t value) const {
    // Opening for both input and output keeps the existing bytes; output alone would truncate the
    // file and lose the rest of the window.
    std::fstream file(path(device, "resource2"), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.put(static_cast<char>(value));
}

/* SPDX-License-Identifier: MIT */
// QEMU 7.2's multi-process link, the remote side of x-pci-proxy-dev: one stream socket per
// device, over which QEMU sends a message for each configuration or BAR access of the guest and
// waits for the reply. The layout below is QEMU's own MPQemuMsg on x86-64 Linux, sent raw: a
// 16-byte header (command, padding, payload size) and then the payload; file descriptors travel
// as SCM_RIGHTS with the header.
#ifndef ZELK_KERNEL_PROXY_LINK_H
#define ZELK_KERNEL_PROXY_LINK_H

#include <cstddef>
#include <cstdint>

enum proxy_command : int32_t {
    PROXY_SYNC_SYSMEM = 0, // guest RAM layout, with its memory file descriptors; no reply
    PROXY_RET = 1,         // the reply to every other command: one 64-bit value
    PROXY_CONFIG_WRITE = 2,
    PROXY_CONFIG_READ = 3,
    PROXY_BAR_WRITE = 4,
    PROXY_BAR_READ = 5,
    PROXY_SET_IRQFD = 6, // the interrupt's event file descriptors; no reply
    PROXY_DEVICE_RESET = 7,
    PROXY_COMMAND_LIMIT = 8,
};

struct proxy_config_access {
    uint32_t offset;
    uint32_t value;
    int32_t length; // 1, 2 or 4 bytes
};

struct proxy_bar_access {
    uint64_t address; // absolute: the I/O port or physical address, not the BAR offset
    uint64_t value;
    uint32_t size; // bytes
    bool memory;   // false: I/O space
};

constexpr size_t PROXY_MOST_FDS = 8;
constexpr size_t PROXY_HEADER_SIZE = 16;
// The largest payload, SYNC_SYSMEM's: eight addresses, sizes and offsets.
constexpr size_t PROXY_PAYLOAD_LIMIT = 3 * 8 * PROXY_MOST_FDS;

struct proxy_message {
    int32_t command;
    uint32_t padding;
    uint64_t size; // payload bytes
    union {
        uint64_t value;
        proxy_config_access config;
        proxy_bar_access bar;
        unsigned char bytes[PROXY_PAYLOAD_LIMIT];
    } payload;
};

static_assert(sizeof(proxy_config_access) == 12, "QEMU's PciConfDataMsg is 12 bytes");
static_assert(sizeof(proxy_bar_access) == 24, "QEMU's BarAccessMsg is 24 bytes");
static_assert(offsetof(proxy_message, payload) == PROXY_HEADER_SIZE, "header of 16 bytes");

enum class link_result { message, closed, broken };

// Receives one message from `socket`. File descriptors that come with it are closed at once:
// the boards neither reach guest memory nor raise interrupts.
link_result receive_message(int socket, proxy_message *message);

// Sends the reply that QEMU awaits after a configuration, BAR or reset command.
bool send_reply(int socket, uint64_t value);

#endif

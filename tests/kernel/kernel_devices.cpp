// SPDX-License-Identifier: MIT
// The device program of the kernel test stage: it presents PCI devices to a QEMU VM through
// QEMU's multi-process device x-pci-proxy-dev and starts the VM itself, so the sockets and
// the VM's lifetime stay in one place:
//
//   kernel_devices [--report FILE] DEVICE... -- COMMAND [ARG...]
//
// Each DEVICE (VENDOR:DEVICE:SUBSYSTEM[:RATE0,RATE1,RATE2,RATE3]) gets a socket pair; COMMAND,
// normally qemu-system-x86_64 with `-device x-pci-proxy-dev,fd=N`, inherits the other end of
// device i's pair as file descriptor 10 + i. When the VM is gone the program tells how the
// guest's BAR accesses fell, device by device, and ends with
// `port accesses: N inside counter boards' windows, N elsewhere`; it answers COMMAND's exit
// status.
#include "emulated_device.h"
#include "proxy_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int FIRST_GUEST_FD = 10;
// With at most 16 devices the guest numbers are 10 to 25, so the child's dup2 calls cannot
// overwrite a socket it has yet to copy.
constexpr int SPARE_FD_FLOOR = 64; // the program's own ends sit above every guest fd number
constexpr size_t MOST_DEVICES = 16;
constexpr uint64_t MOST_STRAY_LINES = 20;

struct device_slot {
    emulated_device device;
    int socket = -1;       // this program's end
    int guest_socket = -1; // the end that COMMAND inherits
};

device_slot slots[MOST_DEVICES];
size_t slot_count = 0;
uint64_t stray_lines = 0;

// The monotonic clock keeps a change of the system's wall time from stretching or cutting short a
// running gate.
int64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    constexpr int64_t NS_PER_S = 1000000000;
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

// Gives the socket a new number of 64 or above and closes the old one. The duplicate is
// close-on-exec, so COMMAND does not inherit it under this number.
int move_high(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, SPARE_FD_FLOOR);
    (void)close(fd);
    return moved;
}

void tell_stray(size_t index, const proxy_bar_access &access, bool write) {
    // The limit is shared by all devices and affects only these lines; the device tallies go on
    // counting.
    if (++stray_lines > MOST_STRAY_LINES) {
        return;
    }
    std::fprintf(stderr,
                 "kernel_devices: device %zu: %s %s of size %u at 0x%" PRIx64
                 ": outside every counter board's window\n",
                 index, access.memory ? "memory" : "I/O", write ? "write" : "read", access.size,
                 access.address);
}

bool valid_config_access(const proxy_config_access &access) {
    const bool length_ok = access.length == 1 || access.length == 2 || access.length == 4;
    // The end of the access is what counts: offset 0xFC with length 4 ends at 256 and passes,
    // while 0xFE with length 4 does not.
    return length_ok && access.offset + static_cast<uint32_t>(access.length) <= CONFIG_SPACE_SIZE;
}

// Serves one message; false when the link is to be given up.
bool serve(size_t index, const proxy_message &message) {
    device_slot &slot = slots[index];
    emulated_device &device = slot.device;
    switch (message.command) {
    // These two get no reply. The link is a byte stream, so an unexpected reply would be read in
    // place of the next one.
    case PROXY_SYNC_SYSMEM:
    case PROXY_SET_IRQFD:
        return true;
    case PROXY_CONFIG_READ: {
        const proxy_config_access &access = message.payload.config;
        // A malformed read is answered with all ones, and a malformed write below is dropped but
        // still acknowledged, so the sender is not left waiting.
        const uint64_t value = valid_config_access(access)
                                   ? read_config(device, access.offset, access.length)
                                   : UINT64_MAX;
        return send_reply(slot.socket, value);
    }
    case PROXY_CONFIG_WRITE: {
        const proxy_config_access &access = message.payload.config;
        if (valid_config_access(access)) {
            write_config(device, access.offset, access.value, access.length);
        }
        return send_reply(slot.socket, 0);
    }
    case PROXY_BAR_READ:
    case PROXY_BAR_WRITE: {
        const bool write = message.command == PROXY_BAR_WRITE;
        const proxy_bar_access &access = message.payload.bar;
        // access_bar alone decides what is stray. Comparing the tally before and after picks up
        // its verdict without repeating the window test here.
        const uint64_t before = device.tally.elsewhere;
        const uint64_t value = access_bar(device, access, write, now_ns());
        if (device.tally.elsewhere != before) {
            tell_stray(index, access, write);
        }
        return send_reply(slot.socket, write ? 0 : value);
    }
    case PROXY_DEVICE_RESET:
        reset_device(device);
        return send_reply(slot.socket, 0);
    // The size and meaning of a reply to an unknown command are not known here, so false makes the
    // caller close this device's link.
    default:
        std::fprintf(stderr, "kernel_devices: device %zu: unknown command %d\n", index,
                     message.command);
        return false;
    }
}

// Serves all devices from one thread, one message per ready socket in each round, so device state
// needs no locking. Returns when the last link has closed, at once if there are no devices, or
// when poll fails.
void serve_until_closed() {
    pollfd polled[MOST_DEVICES];
    size_t open_links = slot_count;
    for (size_t index = 0; index < slot_count; ++index) {
        polled[index] = {slots[index].socket, POLLIN, 0};
    }
    while (open_links > 0) {
        if (poll(polled, slot_count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("kernel_devices: poll");
            return;
        }
        for (size_t index = 0; index < slot_count; ++index) {
            // A closed link has fd -1, which poll skips. Any event counts, not only POLLIN, so a
            // hang-up also reaches receive_message and is noticed there.
            if (polled[index].fd < 0 || polled[index].revents == 0) {
                continue;
            }
            proxy_message message;
            const link_result result = receive_message(polled[index].fd, &message);
            // The link stays open only if a whole message came and serve accepted it. An orderly
            // close, a broken message and a refused command all go on to the close below.
            if (result == link_result::message && serve(index, message)) {
                continue;
            }
            if (result == link_result::broken) {
                std::fprintf(stderr, "kernel_devices: device %zu: broken message\n", index);
            }
            (void)close(polled[index].fd);
            // Keeps the slot's index matched to its device while taking it out of later polls.
            polled[index].fd = -1;
            --open_links;
        }
    }
}

void write_report(FILE *out) {
    uint64_t inside = 0;
    uint64_t elsewhere = 0;
    for (size_t index = 0; index < slot_count; ++index) {
        const emulated_device &device = slots[index].device;
        std::fprintf(out,
                     "device %zu %04x:%04x subsystem %04x%s: %" PRIu64
                     " accesses inside its window, %" PRIu64 " elsewhere\n",
                     index, device.identity.vendor_id, device.identity.device_id,
                     device.identity.subsystem_id,
                     is_counter_board(device) ? " (counter board)" : "", device.tally.board_window,
                     device.tally.elsewhere);
        inside += device.tally.board_window;
        elsewhere += device.tally.elsewhere;
    }
    std::fprintf(
        out, "port accesses: %" PRIu64 " inside counter boards' windows, %" PRIu64 " elsewhere\n",
        inside, elsewhere);
}

int usage() {
    std::fprintf(stderr, "usage: kernel_devices [--report FILE] "
                         "VENDOR:DEVICE:SUBSYSTEM[:RATE0,RATE1,RATE2,RATE3]... -- COMMAND "
                         "[ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *report_path = nullptr;
    int arg = 1;
    // The option is recognised only as the first argument; further on, the word would be parsed as
    // a device and refused.
    if (arg + 1 < argc && std::strcmp(argv[arg], "--report") == 0) {
        report_path = argv[arg + 1];
        arg += 2;
    }
    for (; arg < argc && std::strcmp(argv[arg], "--") != 0; ++arg) {
        // The count is tested first, so a seventeenth device is refused before slots is indexed
        // past its end.
        if (slot_count == MOST_DEVICES ||
            !parse_identity(argv[arg], &slots[slot_count].device.identity)) {
            std::fprintf(stderr, "kernel_devices: bad device \"%s\"\n", argv[arg]);
            return usage();
        }
        // Has to follow the parsing, because the reset copies the IDs into configuration space and
        // the rates into the channels.
        reset_device(slots[slot_count].device);
        ++slot_count;
    }
    // Catches both a missing "--", where arg has reached argc, and a "--" with no command after
    // it.
    if (arg + 1 >= argc) {
        return usage();
    }
    char **command = argv + arg + 1;

    // The pairs must exist before the fork, so that the child holds the guest ends it is to pass
    // on.
    for (size_t index = 0; index < slot_count; ++index) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            std::perror("kernel_devices: socketpair");
            return 1;
        }
        slots[index].socket = move_high(pair[0]);
        slots[index].guest_socket = move_high(pair[1]);
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("kernel_devices: fork");
        return 1;
    }
    if (child == 0) {
        // dup2 makes copies without the close-on-exec flag, so of these sockets only numbers 10 +
        // i outlive execvp.
        for (size_t index = 0; index < slot_count; ++index) {
            (void)dup2(slots[index].guest_socket, FIRST_GUEST_FD + static_cast<int>(index));
        }
        execvp(command[0], command);
        std::fprintf(stderr, "kernel_devices: cannot run %s: %s\n", command[0],
                     std::strerror(errno));
        // Reached only if execvp failed. 127 is the shell's status for a command not found, and
        // _exit leaves the parent's exit handlers and buffered output alone.
        _exit(127);
    }
    // While the parent held a copy of the guest end, that link would never report a hang-up and
    // serve_until_closed would not return.
    for (size_t index = 0; index < slot_count; ++index) {
        (void)close(slots[index].guest_socket);
    }

    // Serving comes before waiting, because the VM needs its replies in order to run to its end.
    serve_until_closed();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    write_report(stderr);
    if (report_path != nullptr) {
        FILE *report = std::fopen(report_path, "w");
        // A report that cannot be opened makes the program answer 1 in place of COMMAND's own
        // status.
        if (report == nullptr) {
            std::perror(report_path);
            return 1;
        }
        write_report(report);
        (void)std::fclose(report);
    }
    // Follows the shell's convention for death by signal: SIGKILL, number 9, gives 137.
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

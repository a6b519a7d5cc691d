// SPDX-License-Identifier: MIT
#include "proxy_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads whole messages from a stream socket and writes 64-bit replies to it, each direction
// looping until its byte count has passed. receive_message takes the fixed-size header first,
// checks the size field in it, and only then reads that many payload bytes through the same
// receive_all. Each piece that arrives goes through close_passed_fds: the kernel has already
// installed the descriptors in this process, so they would pile up if left open.
void close_passed_fds(msghdr &header) {
    for (cmsghdr *control = CMSG_FIRSTHDR(&header); control != nullptr;
         control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // CMSG_LEN(0) is the header's share of cmsg_len: two descriptors add 8 bytes, so count is
        // 2.
        const size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t position = 0; position < count; ++position) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(control) + position * sizeof(int), sizeof fd);
            (void)close(fd);
        }
    }
}

// Reads exactly `length` bytes; the descriptors of the first piece are closed.
link_result receive_all(int socket, void *buffer, size_t length) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t received = 0;
    while (received < length) {
        iovec piece{bytes + received, length - received};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * PROXY_MOST_FDS)];
        msghdr header{};
        header.msg_iov = &piece;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got > 0) {
            close_passed_fds(header);
        }
        if (got == 0) {
            // An end of stream is a normal close only before the first byte; after that, something
            // was cut short.
            return received == 0 ? link_result::closed : link_result::broken;
        }
        if (got < 0) {
            return link_result::broken;
        }
        received += static_cast<size_t>(got);
    }
    return link_result::message;
}

} // namespace

link_result receive_message(int socket, proxy_message *message) {
    std::memset(message, 0, sizeof *message);
    const link_result header = receive_all(socket, message, PROXY_HEADER_SIZE);
    if (header != link_result::message) {
        return header;
    }
    // The size comes from the peer and bounds the next read, which must stay within the 192-byte
    // payload.
    if (message->size > sizeof message->payload) {
        return link_result::broken;
    }
    if (message->size == 0) {
        return link_result::message;
    }
    const link_result payload = receive_all(socket, &message->payload, message->size);
    // The header has already arrived, so even a close before the first payload byte breaks off a
    // message.
    return payload == link_result::closed ? link_result::broken : payload;
}

bool send_reply(int socket, uint64_t value) {
    proxy_message reply{};
    reply.command = PROXY_RET;
    reply.size = sizeof reply.payload.value;
    reply.payload.value = value;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&reply);
    size_t sent = 0;
    // 24 bytes: the header and one value, not the whole structure with its unused payload space.
    const size_t length = PROXY_HEADER_SIZE + sizeof reply.payload.value;
    while (sent < length) {
        const ssize_t put = send(socket, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        sent += static_cast<size_t>(put);
    }
    return true;
}

// SPDX-License-Identifier: MIT
// Every exported call, on each of its paths, makes no heap allocation. The C allocator is
// interposed (operator new reaches it too) and counts while a call runs; the library runs on a
// model bus, which allocates nothing itself.
#include "bus_sdk.h"
#include "model_bus.h"
#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "zelk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

bool counting = false;
long allocations = 0;

void *counted(void *block) {
    if (counting) {
        ++allocations;
    }
    return block;
}

} // namespace

extern "C" {

void *malloc(size_t size) {
    return counted(__libc_malloc(size));
}

void *calloc(size_t count, size_t size) {
    return counted(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size) {
    return counted(__libc_realloc(block, size));
}

void *aligned_alloc(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}

void *memalign(size_t alignment, size_t size) {
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **block, size_t alignment, size_t size) {
    *block = counted(__libc_memalign(alignment, size));
    return *block == nullptr ? ENOMEM : 0;
}

void free(void *block) {
    __libc_free(block);
}

} // extern "C"

namespace {

long allocations_during(const std::function<void()> &call) {
    allocations = 0;
    counting = true;
    call();
    counting = false;
    return allocations;
}

// Three boards, numbered in the table 0 to 2: the first has its top channel past port 0xFFFF,
// the second a count that never holds still, the third reads and writes that fail now and
// then. Channels 0 and 2 are ready, 1 and 3 are not.
model::bus_description test_bus() {
    model::bus_description description;
    const uint32_t windows[] = {0x2001, 0x1001, 0xFFF5}; // SDK indices 0 to 2
    for (uint32_t index = 0; index < 3; ++index) {
        model::device_description &device = description.devices[index];
        device.slot = index;
        device.bar2_register = windows[index];
        for (int channel = 0; channel < 4; ++channel) {
            device.ports.value[4 * channel + 3] = channel % 2 == 0 ? 0x80 : 0x00;
        }
    }
    description.devices[1].ports.moving = 0x0001;
    description.devices[0].ports.failing = 0xFFFF;
    description.devices[0].ports.read_failures = {0x15, 0x201};
    description.port_write = {0x2A, 0x201};
    description.device_count = 3;
    description.clock_steps[0] = 7;
    description.clock_step_count = 1;
    return description;
}

TEST(heap_allocations, the_count_sees_an_allocation) {
    static void *volatile kept = nullptr;
    EXPECT_EQ(allocations_during([] { kept = std::malloc(24); }), 1);
    std::free(kept);
    EXPECT_EQ(allocations_during([] { kept = new int(7); }), 1);
    delete static_cast<int *>(kept);
}

TEST(heap_allocations, none_during_any_exported_call) {
    std::memset(board_table, 0, sizeof board_table);
    board_count = 0;
    model::bus sdk(test_bus());
    model::install_bus(&sdk);
    int32_t slot = -1;
    int32_t slots[4] = {-1, -1, -1, -1};
    struct exported_call {
        const char *path;
        std::function<int32_t()> call;
        int32_t result; // shows that the call took the path named
    };
    const exported_call calls[] = {
        {"process attach", [] { return handle_loader_notification(LOADER_PROCESS_ATTACH); }, 1},
        {"rediscovery", [] { return zelk_available_boards(); }, 3},
        {"thread attach", [] { return handle_loader_notification(LOADER_THREAD_ATTACH); }, 1},
        {"refused configuration", [] { return zelk_configure_channel(0, 4, 1, 1, 1, 0, 0); }, 0},
        {"configuration in each mode",
         [] {
             return zelk_configure_channel(0, 0, 1, 7, 42.0F, -0.0F, 1e30F) +
                    zelk_configure_channel(0, 1, 2, 25, 0.5F, 0, 0) +
                    zelk_configure_channel(0, 2, 3, 7, 42.0F, 0, 0) +
                    zelk_configure_channel(0, 3, 4, 7, 42.0F, 0, 0) +
                    zelk_configure_channel(1, 0, 4, 16, 1, 0, 0) +
                    zelk_configure_channel(2, 0, 1, 1, 1, 0, 0);
         },
         6},
        {"start past port 0xFFFF", [] { return zelk_start(0, 3, 9); }, 1},
        {"status", [] { return zelk_get_status(0, 2); }, 0x80},
        {"ready bit", [] { return zelk_isready(0, 1); }, 0},
        {"count, ready", [] { return zelk_get_count(0, 0); }, 0},
        {"count, never stable", [] { return zelk_get_count(1, 0); }, -1},
        {"count, past port 0xFFFF", [] { return zelk_get_count(0, 3); }, 0},
        {"count, failing reads", [] { return zelk_get_count(2, 0); }, 0},
        {"count, refused", [] { return zelk_get_count(2, 3); }, -1},
        {"automatic step, ready", [&] { return zelk_auto_count_channel(0, 0, &slot); }, 1},
        {"automatic step, not ready", [&] { return zelk_auto_count_channel(0, 1, &slot); }, 1},
        {"automatic step, refused", [] { return zelk_auto_count_channel(0, 0, nullptr); }, -1},
        {"whole board", [&] { return zelk_auto_counts_board(0, slots); }, 1},
        {"whole board, never stable", [&] { return zelk_auto_counts_board(1, slots); }, 1},
        {"thread detach", [] { return handle_loader_notification(LOADER_THREAD_DETACH); }, 1},
        {"process detach", [] { return handle_loader_notification(LOADER_PROCESS_DETACH); }, 1},
    };
    for (const exported_call &exported : calls) {
        int32_t result = 0;
        EXPECT_EQ(allocations_during([&] { result = exported.call(); }), 0) << exported.path;
        EXPECT_EQ(result, exported.result) << exported.path;
    }
    model::install_bus(nullptr);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(sdk.violation_count(), 0);
    EXPECT_EQ(sdk.open_handle_count(), 0);
}

} // namespace

// SPDX-License-Identifier: MIT
// Every exported call, on each of its paths, makes no heap allocation. The C allocator is
// interposed (operator new reaches it too) and counts while a call runs. The library runs on a
// simulated bus, which does allocate (its record of calls, its open handles): the six SDK
// operations and GetTickCount are wrapped at link time (GNU ld's --wrap, see CMakeLists.txt),
// and the count pauses for as long as the bus answers one of them. What is counted is then
// exactly what the library's own code allocates.
#include "platform/tick_count.h"
#include "registry/board_table.h"
#include "registry/loader_notification.h"
#include "sdk/bridge_sdk.h"
#include "testbed/bus.h"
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
long bus_allocations = 0; // made while the bus answered: shown, never held against the library
bool in_bus = false;

void *counted(void *block) {
    if (counting) {
        ++(in_bus ? bus_allocations : allocations);
    }
    return block;
}

// While the bus answers one call.
class answered_by_the_bus {
public:
    answered_by_the_bus() { in_bus = true; }
    answered_by_the_bus(const answered_by_the_bus &) = delete;
    answered_by_the_bus &operator=(const answered_by_the_bus &) = delete;
    ~answered_by_the_bus() { in_bus = false; }
};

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

// The linker sends every call of these, the library's and this test's, here; __real_ is the
// simulated bus's own.
sdk_status __real_PlxPciDeviceFind(device_location *location, uint32_t *request);
uint32_t __real_PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                                         sdk_status *status);
sdk_status __real_PlxPciDeviceOpen(device_location *location, sdk_handle *handle);
sdk_status __real_PlxPciDeviceClose(sdk_handle handle);
sdk_status __real_PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                uint32_t *value);
sdk_status __real_PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                 uint32_t *value);
uint32_t __real_GetTickCount(void);

sdk_status __wrap_PlxPciDeviceFind(device_location *location, uint32_t *request) {
    const answered_by_the_bus answering;
    return __real_PlxPciDeviceFind(location, request);
}

uint32_t __wrap_PlxPciConfigRegisterRead(uint32_t bus_number, uint32_t slot_number, uint32_t offset,
                                         sdk_status *status) {
    const answered_by_the_bus answering;
    return __real_PlxPciConfigRegisterRead(bus_number, slot_number, offset, status);
}

sdk_status __wrap_PlxPciDeviceOpen(device_location *location, sdk_handle *handle) {
    const answered_by_the_bus answering;
    return __real_PlxPciDeviceOpen(location, handle);
}

sdk_status __wrap_PlxPciDeviceClose(sdk_handle handle) {
    const answered_by_the_bus answering;
    return __real_PlxPciDeviceClose(handle);
}

sdk_status __wrap_PlxIoPortRead(sdk_handle handle, uint32_t port, uint32_t access_size,
                                uint32_t *value) {
    const answered_by_the_bus answering;
    return __real_PlxIoPortRead(handle, port, access_size, value);
}

sdk_status __wrap_PlxIoPortWrite(sdk_handle handle, uint32_t port, uint32_t access_size,
                                 uint32_t *value) {
    const answered_by_the_bus answering;
    return __real_PlxIoPortWrite(handle, port, access_size, value);
}

uint32_t __wrap_GetTickCount(void) {
    const answered_by_the_bus answering;
    return __real_GetTickCount();
}

} // extern "C"

namespace {

long allocations_during(const std::function<void()> &call) {
    allocations = 0;
    bus_allocations = 0;
    counting = true;
    call();
    counting = false;
    return allocations;
}

// Three boards, numbered in the table 0 to 2: the first has its top channel past port 0xFFFF,
// the second a count that never holds still, the third reads that fail now and then; control
// bytes fail now and then too. Channels 0 and 2 are ready, 1 and 3 are not. Every tick read
// moves the clock on by 7 ms.
const char *const TEST_BUS = "board 0x2000\n"
                             "board 0x1000\n"
                             "pci 0x10B5 0x9050 subsystem 0x249610B5 bar2 0xFFF5\n"
                             "port * 0 3 0x80\n"
                             "port * 1 3 0x00\n"
                             "port * 2 3 0x80\n"
                             "port * 3 3 0x00\n"
                             "fault restless 1 0\n"
                             "fault port-read 2 * * calls 1,3,5 of every 7\n"
                             "fault call port-write 2,4,6 of every 7\n"
                             "clock virtual 0\n"
                             "clock steps 7\n";

TEST(heap_allocations, the_count_sees_an_allocation) {
    static void *volatile kept = nullptr;
    EXPECT_EQ(allocations_during([] { kept = std::malloc(24); }), 1);
    std::free(kept);
    EXPECT_EQ(allocations_during([] { kept = new int(7); }), 1);
    delete static_cast<int *>(kept);
}

TEST(heap_allocations, the_count_leaves_out_what_the_bus_allocates) {
    zelk_sim::bus bus("board 0xE000\n");
    const zelk_sim::attachment attached(bus);
    bus.start_recording(); // an empty record: its first call allocates
    static void *volatile kept = nullptr;
    EXPECT_EQ(allocations_during([] {
                  device_location location = {};
                  location.device_id = SDK_ANY;
                  location.vendor_id = SDK_ANY;
                  location.bus_number = SDK_ANY;
                  location.slot_number = SDK_ANY;
                  uint32_t request = SDK_COUNT_REQUEST;
                  (void)PlxPciDeviceFind(&location, &request);
                  kept = std::malloc(24);
              }),
              1);
    EXPECT_GE(bus_allocations, 1);
    EXPECT_EQ(bus.recorded().size(), 1U);
    std::free(kept);
}

TEST(heap_allocations, none_during_any_exported_call) {
    std::memset(board_table, 0, sizeof board_table);
    board_count = 0;
    zelk_sim::bus bus(TEST_BUS);
    const zelk_sim::attachment attached(bus);
    bus.start_recording();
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
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(bus.stray_accesses(), 0U);
    EXPECT_EQ(bus.open_handles(), 0);
    EXPECT_GT(bus.recorded().size(), 100U); // the bus answered, and recorded, every call
}

} // namespace

// SPDX-License-Identifier: MIT
// Port accesses per second through libPlxApi, the simulated bus, called as any program calls
// the SDK: the one board of a bus described in the simulator's language, found and opened
// through the six operations, so that its SDK index and window are known by the text. Each
// benchmark makes one kind of access the library makes; BM_simulator_automatic_step makes the
// nine accesses of one automatic step on a ready channel, in their order. Run under the real
// clock, which every program gets by default, and under the virtual clock.
#include "sdk/bridge_sdk.h"
#include "testbed/testbed_control.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint32_t BOARD_IO_BASE = 0xE000;
constexpr uint32_t BOARD_INDEX = 0; // the only device on the bus
constexpr uint32_t CHANNEL_1_BLOCK = 4;
constexpr uint32_t STATUS_OFFSET = 3;
constexpr uint32_t MODE_1_FIVE_MS = 0x05;

struct open_board {
    sdk_handle handle = 0;
    uint32_t channel_port = 0; // channel 1's first register
};

// The board of a fresh one-board bus, opened; false when the simulator would not give it.
bool open_first_board(bool virtual_clock, open_board &board) {
    const std::string one_board = "board " + std::to_string(BOARD_IO_BASE) + "\n";
    if (zelk_sim_load_config(one_board.c_str(), nullptr, 0) != 1) {
        return false;
    }
    if (virtual_clock) {
        zelk_sim_use_virtual_clock(0);
    }
    device_location location{SDK_ANY, SDK_ANY, SDK_ANY, SDK_ANY, {}};
    uint32_t index = BOARD_INDEX;
    board.channel_port = BOARD_IO_BASE + CHANNEL_1_BLOCK;
    return PlxPciDeviceFind(&location, &index) == SDK_SUCCESS &&
           PlxPciDeviceOpen(&location, &board.handle) == SDK_SUCCESS;
}

uint32_t read_port(const open_board &board, uint32_t offset) {
    uint32_t value = 0;
    PlxIoPortRead(board.handle, board.channel_port + offset, SDK_ACCESS_8BIT, &value);
    return value;
}

void write_control(const open_board &board) {
    uint32_t control = MODE_1_FIVE_MS;
    PlxIoPortWrite(board.handle, board.channel_port + STATUS_OFFSET, SDK_ACCESS_8BIT, &control);
}

template <typename Accesses>
void run_accesses(benchmark::State &state, uint64_t accesses_per_iteration, Accesses accesses) {
    open_board board;
    if (!open_first_board(state.range(0) != 0, board)) {
        state.SkipWithError("the simulator gave no board");
        return;
    }
    write_control(board);
    zelk_sim_clear_counters();
    for (auto _ : state) {
        accesses(board);
    }
    if (zelk_sim_counter(ZELK_SIM_STRAY_ANY) != 0 ||
        zelk_sim_counter(ZELK_SIM_PORT_READS) + zelk_sim_counter(ZELK_SIM_PORT_WRITES) !=
            accesses_per_iteration * static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("the accesses were not the ones meant");
        return;
    }
    state.counters["port_accesses_per_second"] = benchmark::Counter(
        static_cast<double>(accesses_per_iteration * static_cast<uint64_t>(state.iterations())),
        benchmark::Counter::kIsRate);
    (void)PlxPciDeviceClose(board.handle);
}

void BM_simulator_status_read(benchmark::State &state) {
    run_accesses(state, 1, [](const open_board &board) {
        benchmark::DoNotOptimize(read_port(board, STATUS_OFFSET));
    });
}

void BM_simulator_count_reading(benchmark::State &state) {
    run_accesses(state, 3, [](const open_board &board) {
        benchmark::DoNotOptimize(read_port(board, 0));
        benchmark::DoNotOptimize(read_port(board, 1));
        benchmark::DoNotOptimize(read_port(board, 2));
    });
}

void BM_simulator_control_write(benchmark::State &state) {
    run_accesses(state, 1, [](const open_board &board) { write_control(board); });
}

void BM_simulator_automatic_step(benchmark::State &state) {
    run_accesses(state, 9, [](const open_board &board) {
        benchmark::DoNotOptimize(read_port(board, STATUS_OFFSET));
        benchmark::DoNotOptimize(read_port(board, STATUS_OFFSET));
        for (int reading = 0; reading < 2; ++reading) {
            benchmark::DoNotOptimize(read_port(board, 0));
            benchmark::DoNotOptimize(read_port(board, 1));
            benchmark::DoNotOptimize(read_port(board, 2));
        }
        write_control(board);
    });
}

} // namespace

BENCHMARK(BM_simulator_status_read)->ArgName("virtual_clock")->Arg(0)->Arg(1);
BENCHMARK(BM_simulator_count_reading)->ArgName("virtual_clock")->Arg(0)->Arg(1);
BENCHMARK(BM_simulator_control_write)->ArgName("virtual_clock")->Arg(0)->Arg(1);
BENCHMARK(BM_simulator_automatic_step)->ArgName("virtual_clock")->Arg(0)->Arg(1);

BENCHMARK_MAIN();

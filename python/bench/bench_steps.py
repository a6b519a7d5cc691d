# SPDX-License-Identifier: MIT
"""Times Channel.step() and Board.step() against the bare ctypes calls they wrap, in one run.

    python3 python/bench/bench_steps.py [--rounds 7] [--calls 100000]

The bare call is what a program writes by hand with ctypes: the library's function with its
argument types declared and its output slots made once, called in a loop. Both run on the same
boards (the simulated ones unless the library was built for real boards) with every channel
configured for a 10 ms gate, so most steps find a channel counting and some deliver. Rounds
alternate between the two, and each figure is the best round's time per call: what the code
costs when the machine does not interfere. An eight-board sweep (ZELK_SIM_BOARDS=8 before the
library loads) is timed too. Prints the figures and the ratio to the bare call; asserts nothing.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import statistics
import time
from typing import Callable, Dict, List

os.environ.setdefault("ZELK_SIM_BOARDS", "8")

import zelk  # noqa: E402  (the variable above must be set before the library loads)

i32 = ctypes.c_int32
i32_pointer = ctypes.POINTER(i32)


def bare_library() -> ctypes.CDLL:
    # The file zelk loaded: the process holds one instance of it, so both drive the same boards.
    library = ctypes.CDLL(zelk.library_path())
    library.zelk_auto_count_channel.restype = i32
    library.zelk_auto_count_channel.argtypes = [i32, i32, i32_pointer]
    library.zelk_auto_counts_board.restype = i32
    library.zelk_auto_counts_board.argtypes = [i32, i32_pointer]
    return library


def per_call(loop: Callable[[int], None], calls: int) -> float:
    started = time.perf_counter()
    loop(calls)
    return (time.perf_counter() - started) / calls


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--calls", type=int, default=100_000)
    arguments = parser.parse_args()

    boards = zelk.boards()
    for index in range(boards):
        for each in zelk.Board(index):
            each.configure(1, 10, 1.0)
    library = bare_library()
    slot = i32(-1)
    slot_pointer = ctypes.pointer(slot)
    slots = (i32 * 4)(-1, -1, -1, -1)
    channel = zelk.Channel(0, 0)
    board = zelk.Board(0)
    every_board = [zelk.Board(index) for index in range(boards)]
    indices = list(range(boards))

    def bare_channel(calls: int) -> None:
        function = library.zelk_auto_count_channel
        for _ in range(calls):
            function(0, 0, slot_pointer)

    def package_channel(calls: int) -> None:
        step = channel.step
        for _ in range(calls):
            step()

    def bare_board(calls: int) -> None:
        function = library.zelk_auto_counts_board
        for _ in range(calls):
            function(0, slots)

    def package_board(calls: int) -> None:
        step = board.step
        for _ in range(calls):
            step()

    def bare_sweep(calls: int) -> None:
        function = library.zelk_auto_counts_board
        for _ in range(calls):
            for index in indices:
                function(index, slots)

    def package_sweep(calls: int) -> None:
        for _ in range(calls):
            for each in every_board:
                each.step()

    pairs = [
        ("Channel.step()", bare_channel, package_channel, arguments.calls),
        ("Board.step()", bare_board, package_board, arguments.calls),
        (f"{boards}-board sweep", bare_sweep, package_sweep, max(1, arguments.calls // boards)),
    ]
    times: Dict[str, List[float]] = {}
    for _ in range(arguments.rounds):
        for name, bare, package, calls in pairs:
            times.setdefault(f"{name} bare", []).append(per_call(bare, calls))
            times.setdefault(f"{name} zelk", []).append(per_call(package, calls))

    print(f"library {zelk.library_path()}, {boards} boards, {arguments.rounds} rounds")
    print(f"{'':22} {'zelk':>9} {'bare ctypes':>12} {'ratio':>6}  best round (medians)")
    for name, _, _, _ in pairs:
        ours, theirs = times[f"{name} zelk"], times[f"{name} bare"]
        print(
            f"{name:22} {min(ours) * 1e6:7.3f} µs {min(theirs) * 1e6:9.3f} µs"
            f" {min(ours) / min(theirs):6.2f}   ({statistics.median(ours) * 1e6:.3f} µs,"
            f" {statistics.median(theirs) * 1e6:.3f} µs,"
            f" {statistics.median(ours) / statistics.median(theirs):.2f})"
        )


if __name__ == "__main__":
    main()

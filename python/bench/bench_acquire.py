# SPDX-License-Identifier: MIT
"""Measures an acquisition timed to the gates: readings a second per channel, looks (channel
steps) per reading, and processor time, over the boards the library finds.

    python3 python/bench/bench_acquire.py [--seconds 5] [--boards N]

Every channel of the first N boards (default all) runs with the default settings (mode 1,
parameter 10: a 10 ms gate on the simulated boards). With the simulator, ZELK_SIM_BOARDS sets
how many boards there are before the library loads. Prints the figures; asserts nothing.
"""

from __future__ import annotations

import argparse
import time

import zelk


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--boards", type=int, default=None)
    arguments = parser.parse_args()
    boards = zelk.boards() if arguments.boards is None else arguments.boards
    channels = [channel for board in range(boards) for channel in zelk.Board(board)]

    looks = 0
    step = zelk.Channel.step

    def counted(channel: zelk.Channel) -> object:
        nonlocal looks
        looks += 1
        return step(channel)

    zelk.Channel.step = counted  # type: ignore
    wall, processor = time.monotonic(), time.process_time()
    readings = zelk.acquire(channels, duration=arguments.seconds)
    wall, processor = time.monotonic() - wall, time.process_time() - processor
    zelk.Channel.step = step  # type: ignore

    per_channel = len(readings) / len(channels) / arguments.seconds
    print(
        f"{len(channels)} channels on {boards} boards for {arguments.seconds:g} s:"
        f" {len(readings)} readings, {per_channel:.1f} a second per channel,"
        f" {looks / max(1, len(readings)):.2f} looks per reading,"
        f" processor {100 * processor / wall:.1f} % of the time"
    )


if __name__ == "__main__":
    main()

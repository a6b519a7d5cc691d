# SPDX-License-Identifier: MIT
"""Lists the boards zelk finds, then counts one channel with the automatic cycle and prints the
first few counts it delivers.

    python3 list_and_count.py [BOARD [CHANNEL]]     (both default to 0)
"""

import sys
import time

import zelk

COUNTS_WANTED = 3
GIVE_UP_AFTER_SECONDS = 2.0


def main() -> int:
    board, channel = (int(argument) for argument in (sys.argv[1:] + ["0", "0"])[:2])

    found = zelk.boards()
    print(f"{found} board{'' if found == 1 else 's'} found")
    for listed in range(found):
        bus, slot, io_base = zelk.Board(listed).location
        print(f"  board {listed}: bus {bus}, slot {slot}, I/O base 0x{io_base:04x}")

    try:
        counter = zelk.Channel(board, channel)
        counter.configure(mode=1, param=1, value=1.0)  # a 1 ms gate on the simulated boards
    except zelk.ZelkError as refusal:
        print(refusal, file=sys.stderr)
        return 1

    delivered = 0
    deadline = time.monotonic() + GIVE_UP_AFTER_SECONDS
    while delivered < COUNTS_WANTED and time.monotonic() < deadline:
        count = counter.step()
        if count is None:
            time.sleep(0.001)
            continue
        delivered += 1
        print(f"board {board} channel {channel}: count {count}")
    if delivered < COUNTS_WANTED:
        print(f"{counter!r} delivered {delivered} of {COUNTS_WANTED} counts in time",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

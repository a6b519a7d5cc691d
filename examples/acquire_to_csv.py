# SPDX-License-Identifier: MIT
"""Acquires counts and writes them as CSV, one row per count, with the settings that made it.

    python3 acquire_to_csv.py [--count 100 | --seconds S] [--mode 1 --param 10] [--output FILE]
                              [BOARD,CHANNEL ...]

Columns, those of `zelk watch --csv`: utc (ISO 8601, UTC), time_seconds (monotonic seconds since
the first row), board, channel, mode, param, count, gate_seconds (the gate as this PC measured
it), rate_hz (count / gate). Writes to standard output unless --output names a file. Without channels
it takes every channel of every board.
"""

import argparse
import csv
import sys

import zelk


def channel_pair(text):
    board, channel = text.split(",")
    return int(board), int(channel)


def main():
    parser = argparse.ArgumentParser(description="Write counts as CSV rows.")
    parser.add_argument("channels", nargs="*", type=channel_pair, metavar="BOARD,CHANNEL")
    limit = parser.add_mutually_exclusive_group()
    limit.add_argument("--count", type=int, help="counts per channel (default 100)")
    limit.add_argument("--seconds", type=float, help="how long to acquire")
    parser.add_argument("--mode", type=int, default=1)
    parser.add_argument("--param", type=int, default=10)
    parser.add_argument("--output", help="the CSV file to write (default: standard output)")
    arguments = parser.parse_args()
    if arguments.count is None and arguments.seconds is None:
        arguments.count = 100

    try:
        readings = zelk.acquire(
            arguments.channels or None,
            count=arguments.count,
            duration=arguments.seconds,
            mode=arguments.mode,
            param=arguments.param,
        )
    except zelk.ZelkError as error:
        print(error, file=sys.stderr)
        return 1

    output = open(arguments.output, "w", newline="") if arguments.output else sys.stdout
    with output:
        writer = csv.writer(output)
        writer.writerow(["utc", "time_seconds", "board", "channel", "mode", "param", "count",
                         "gate_seconds", "rate_hz"])
        began = readings[0].time if readings else 0.0
        for reading in readings:
            writer.writerow([
                reading.utc.isoformat(timespec="microseconds"),
                f"{reading.time - began:.6f}",
                reading.board,
                reading.channel,
                arguments.mode,
                arguments.param,
                reading.count,
                f"{reading.gate_seconds:.6f}",
                f"{reading.rate_hz:.1f}",
            ])
    return 0


if __name__ == "__main__":
    sys.exit(main())

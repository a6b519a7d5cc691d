"""Acquires counts from the boards for a few seconds and draws them: one line per channel,
count over time, written as a PNG picture.

    python3 plot_counts.py [--seconds 3] [--output counts.png] [--channels 0,0 0,1 ...]

Needs matplotlib (Debian: apt install python3-matplotlib), which zelk itself does not; it draws
without a display (matplotlib's Agg backend). Without boards on the desk it draws the simulated
ones.
"""

import argparse
import sys

import zelk

WIDTH_INCHES, HEIGHT_INCHES, DOTS_PER_INCH = 10, 6, 100  # a picture of 1000 x 600 pixels


def channel_pair(text):
    board, channel = text.split(",")
    return int(board), int(channel)


def main():
    parser = argparse.ArgumentParser(description="Plot counts per channel over time.")
    parser.add_argument("--seconds", type=float, default=3.0, help="how long to acquire")
    parser.add_argument("--output", default="counts.png", help="the PNG file to write")
    parser.add_argument(
        "--channels", nargs="+", type=channel_pair, metavar="BOARD,CHANNEL",
        help="the channels to draw (default: every channel of every board)",
    )
    arguments = parser.parse_args()
    try:
        import matplotlib

        matplotlib.use("Agg")
        from matplotlib import pyplot
    except ImportError:
        print("plot_counts.py needs matplotlib: apt install python3-matplotlib (or pip install"
              " matplotlib)", file=sys.stderr)
        return 2

    try:
        readings = zelk.acquire(arguments.channels, duration=arguments.seconds)
    except zelk.ZelkError as error:
        print(error, file=sys.stderr)
        return 1
    if not readings:
        print("no counts were delivered", file=sys.stderr)
        return 1

    began = readings[0].time
    lines = {}
    for reading in readings:
        times, counts = lines.setdefault((reading.board, reading.channel), ([], []))
        times.append(reading.time - began)
        counts.append(reading.count)

    figure, axes = pyplot.subplots(figsize=(WIDTH_INCHES, HEIGHT_INCHES), dpi=DOTS_PER_INCH)
    for (board, channel), (times, counts) in sorted(lines.items()):
        axes.plot(times, counts, marker=".", markersize=3, linewidth=1,
                  label=f"board {board} channel {channel}")
    axes.set_xlabel("time since the first reading (s)")
    axes.set_ylabel("count per gate")
    axes.set_title(f"zelk: {len(readings)} counts from {len(lines)} channels,"
                   f" {readings[0].utc:%Y-%m-%d %H:%M:%S} UTC")
    axes.set_ylim(bottom=0)
    axes.grid(True, alpha=0.3)
    axes.legend(loc="center left", bbox_to_anchor=(1.0, 0.5), fontsize="small")
    figure.tight_layout()
    figure.savefig(arguments.output, dpi=DOTS_PER_INCH)
    print(f"{arguments.output}: {len(readings)} counts from {len(lines)} channels")
    return 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: MIT
"""A signal handler that calls zelk while the main program is in the middle of zelk calls.

    python3 signal_handler_calls.py [SECONDS]

The main program steps a board and a channel in a loop; a timer signal every 200 us runs a
handler that steps the same board and channel and reads a status. Python runs the handler on
the main thread between two steps of the main program's code, often while that code holds
zelk's lock. Prints how often the handler ran, and how often it ran inside a zelk call."""

import signal
import sys
import time

import zelk
from zelk import _native

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
board = zelk.Board(0)
channel = board.channel(0)
for each in board:
    each.configure(1, 1, 1.0)
handled = 0
inside = 0


def handler(signum, frame):
    global handled, inside
    handled += 1
    if _native.calls._is_owned():  # the main program was inside a zelk call
        inside += 1
    channel.step()
    board.step()
    channel.status


signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.0002, 0.0002)
rounds = 0
deadline = time.monotonic() + seconds
while time.monotonic() < deadline:
    board.step()
    channel.step()
    channel.ready
    rounds += 1
signal.setitimer(signal.ITIMER_REAL, 0)
print(f"{rounds} rounds; the handler ran {handled} times, {inside} of them inside a zelk call")

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The CPU time of `zelk serve` over 8 simulated boards (examples/buses/eight-boards.conf, 32
channels, 10 ms gates) scraped once a second, against `zelk watch --csv` alone over the same
bus for as long, both from the kernel's account of the process and its threads (wait4).

    python3 bench/serve_cpu.py [--tool build/tools/zelk] [--seconds 20]
"""
from __future__ import annotations

import argparse
import os
import re
import signal
import subprocess
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def cpu_of(process: subprocess.Popen) -> tuple[int, float]:
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime + usage.ru_stime


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=str(ROOT / "build" / "tools" / "zelk"))
    parser.add_argument("--seconds", type=float, default=20.0)
    arguments = parser.parse_args()
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZELK_SIM_")}
    env["ZELK_SIM_CONFIG"] = str(ROOT / "examples" / "buses" / "eight-boards.conf")

    served = subprocess.Popen([arguments.tool, "serve", "--listen", "127.0.0.1:0"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env=env, text=True)
    assert served.stderr is not None
    line = served.stderr.readline()
    match = re.search(r" at (http://[^ ]+/) ", line)
    if not match:
        raise SystemExit(f"zelk serve did not start: {line}")
    url = match.group(1) + "metrics"
    started = time.monotonic()
    scrapes = 0
    while time.monotonic() - started < arguments.seconds:
        with urllib.request.urlopen(url, timeout=5) as answer:
            answer.read()
        scrapes += 1
        time.sleep(max(0.0, started + scrapes - time.monotonic()))
    elapsed = time.monotonic() - started
    served.send_signal(signal.SIGTERM)
    code, serve_cpu = cpu_of(served)
    if code != 0:
        raise SystemExit(f"zelk serve ended with {code}")

    started = time.monotonic()
    watched = subprocess.Popen([arguments.tool, "watch", "--csv", "--duration",
                                str(arguments.seconds)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
    code, watch_cpu = cpu_of(watched)
    watch_elapsed = time.monotonic() - started
    if code != 0:
        raise SystemExit(f"zelk watch ended with {code}")

    print(f"8 boards, 32 channels, 10 ms gates")
    print(f"zelk serve, {scrapes} scrapes in {elapsed:.1f} s: CPU {serve_cpu:.3f} s, "
          f"{100 * serve_cpu / elapsed:.2f} % of one core")
    print(f"zelk watch --csv alone, {watch_elapsed:.1f} s: CPU {watch_cpu:.3f} s, "
          f"{100 * watch_cpu / watch_elapsed:.2f} % of one core")


if __name__ == "__main__":
    main()

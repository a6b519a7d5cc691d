# SPDX-License-Identifier: MIT
"""Whole programs, each in its own interpreter on the simulated boards' real clock: the
examples, and a signal handler that calls zelk inside the main program's zelk calls."""

from __future__ import annotations

import csv
import io
import os
import re
import struct
import subprocess
import sys
from datetime import datetime
from pathlib import Path

import pytest

import zelk

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLES = REPOSITORY / "examples"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def run(script: Path, *arguments: str, cwd: Path | None = None) -> subprocess.CompletedProcess:
    env = dict(os.environ, ZELK_LIBRARY=str(Path(zelk.library_path()).resolve()), ZELK_SIM_BOARDS="2")
    env.pop("ZELK_SIM_CONFIG", None)
    return subprocess.run(
        [sys.executable, str(script), *arguments],
        cwd=cwd, env=env, capture_output=True, text=True, check=False, timeout=120,
    )


def png_size(path: Path) -> tuple:
    data = path.read_bytes()
    assert data[:8] == PNG_SIGNATURE
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def test_plot_counts_draws_a_png_of_the_expected_size(tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "counts.png"
    result = run(EXAMPLES / "plot_counts.py", "--seconds", "0.5", "--output", str(picture))
    assert result.returncode == 0, result.stderr
    assert re.fullmatch(rf"{re.escape(str(picture))}: \d+ counts from 8 channels\n", result.stdout)
    assert png_size(picture) == (1000, 600)
    assert picture.stat().st_size > 10_000  # lines and labels, not an empty canvas


def test_acquire_to_csv_writes_a_row_per_count_with_its_settings(tmp_path):
    result = run(EXAMPLES / "acquire_to_csv.py", "--count", "5", "--param", "4", "0,1", "1,2")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0] == "utc,time_seconds,board,channel,mode,param,count,gate_seconds,rate_hz"
    rows = list(csv.DictReader(io.StringIO(result.stdout)))
    assert len(rows) == 10
    assert {(row["board"], row["channel"], row["mode"], row["param"], row["count"]) for row in rows} == {
        ("0", "1", "1", "4", "80"),  # 20 kHz for 4 ms
        ("1", "2", "1", "4", "280"),  # 70 kHz for 4 ms
    }
    times = [float(row["time_seconds"]) for row in rows]
    assert times == sorted(times) and times[0] == 0.0
    for row in rows:  # the rate is the count over the gate, as printed to the microsecond
        gate, rate = float(row["gate_seconds"]), float(row["rate_hz"])
        assert gate > 0 and rate == pytest.approx(int(row["count"]) / gate, rel=2e-4), row
    assert all(datetime.fromisoformat(row["utc"]).utcoffset().total_seconds() == 0 for row in rows)


def test_acquire_to_csv_explains_a_refused_configuration():
    result = run(EXAMPLES / "acquire_to_csv.py", "--count", "1", "--mode", "2", "0,0")
    assert result.returncode == 1
    assert result.stderr.strip() == "configuration of channel 0 of board 0 refused: mode 2 admits parameter 24 or 25, not 10"


def test_list_and_count(tmp_path):
    result = run(EXAMPLES / "list_and_count.py", "1", "2")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "2 boards found"
    assert re.fullmatch(r"  board 0: bus \d+, slot \d+, I/O base 0x[0-9a-f]{4}", lines[1])
    assert lines[-3:] == ["board 1 channel 2: count 70"] * 3


@pytest.mark.skipif(not hasattr(__import__("signal"), "setitimer"), reason="no interval timer signals")
def test_a_signal_handler_calling_zelk_inside_zelk_calls_finishes():
    result = run(Path(__file__).with_name("signal_handler_calls.py"), "0.5")
    assert result.returncode == 0, result.stderr
    rounds, handled, inside = map(int, re.fullmatch(
        r"(\d+) rounds; the handler ran (\d+) times, (\d+) of them inside a zelk call\n", result.stdout
    ).groups())
    assert rounds > 0 and handled > 0 and inside > 0

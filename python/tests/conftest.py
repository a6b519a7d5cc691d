# SPDX-License-Identifier: MIT
"""Shared fixtures: the simulated bus behind the library.

Every use of the simulator's control functions (in the SDK library that the zelk library
loaded) is in the one class SimulatedBus below, so that a change of that interface is made in
one place."""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import Iterator, Optional

import pytest

import zelk
from zelk import _acquisition

BOARDS = 2
VIRTUAL_START_TICKS = 1000
STRAY_ANY = 0
READY_STUCK_CLEAR = 0
REPOSITORY = Path(__file__).resolve().parents[2]


def pytest_report_header() -> str:
    return f"zelk package {zelk.__file__}, library {zelk.library_path()}"


def _loaded_simulator_path() -> Optional[str]:
    # The file the process already holds: loading it again gives the same instance, so the bus
    # shaped here is the one the zelk library sees, whatever the simulator's file is called.
    maps = Path("/proc/self/maps")
    if not maps.exists():
        return None
    for line in maps.read_text().splitlines():
        path = line.split(maxsplit=5)[-1] if len(line.split()) >= 6 else ""
        if "PlxApi" in os.path.basename(path):
            return path
    return None


class SimulatedBus:
    """The simulated boards. Under virtual time they move only when a test advances them, and
    acquisitions sleep by advancing them (drive_acquisitions)."""

    _PROTOTYPES = {
        "zelk_sim_reset_boards": ("i32", ["i32"]),
        "zelk_sim_use_virtual_clock": (None, ["u32"]),
        "zelk_sim_use_real_clock": (None, []),
        "zelk_sim_advance_us": ("i32", ["u64"]),
        "zelk_sim_set_rate": ("i32", ["i32", "i32", "u32"]),
        "zelk_sim_gate_us": ("u32", ["u32"]),
        "zelk_sim_last_control": ("i32", ["i32", "i32"]),
        "zelk_sim_channel_starts": ("u64", ["i32", "i32"]),
        "zelk_sim_make_count_restless": ("i32", ["i32", "i32", "i32"]),
        "zelk_sim_stick_ready": ("i32", ["i32", "i32", "i32"]),
        "zelk_sim_stray_accesses": ("u64", ["i32"]),
        "zelk_sim_board_io_base": ("i32", ["i32"]),
        "zelk_sim_port_reads": ("u64", []),
    }
    _TYPES = {"i32": ctypes.c_int32, "u32": ctypes.c_uint32, "u64": ctypes.c_uint64, None: None}

    def __init__(self) -> None:
        zelk.boards()  # the zelk library, and with it the simulator, loaded
        name = "PlxApi.dll" if sys.platform == "win32" else "libPlxApi.so"
        self._sim = ctypes.CDLL(_loaded_simulator_path() or name)
        for function, (result, arguments) in self._PROTOTYPES.items():
            declared = getattr(self._sim, function)
            declared.restype = self._TYPES[result]
            declared.argtypes = [self._TYPES[argument] for argument in arguments]
        self.virtual_us = 0

    def library_file(self) -> str:
        """The simulator's library file: a shared library without zelk's functions."""
        return self._sim._name

    def rebuild(self, boards: int, virtual: bool = True) -> None:
        """A fresh bus of `boards` boards, on virtual time or the real clock, discovered again."""
        assert self._sim.zelk_sim_reset_boards(boards) == 1
        if virtual:
            self._sim.zelk_sim_use_virtual_clock(VIRTUAL_START_TICKS)
        self.virtual_us = 0
        assert zelk.rediscover() == boards

    def advance_us(self, microseconds: int) -> None:
        assert self._sim.zelk_sim_advance_us(microseconds) == 1
        self.virtual_us += microseconds

    def seconds(self) -> float:
        """Virtual time since the bus was built."""
        return self.virtual_us / 1e6

    def sleep(self, seconds: float) -> None:
        self.advance_us(max(1, round(seconds * 1e6)))

    def drive_acquisitions(self, monkeypatch: pytest.MonkeyPatch) -> None:
        """Acquisitions read and sleep on the bus's virtual time."""
        monkeypatch.setattr(_acquisition, "monotonic", self.seconds)
        monkeypatch.setattr(_acquisition, "sleep", self.sleep)

    def set_rate(self, board: int, channel: int, pulses_per_second: int) -> None:
        assert self._sim.zelk_sim_set_rate(board, channel, pulses_per_second) == 1

    def gate_us(self, control_byte: int) -> int:
        return int(self._sim.zelk_sim_gate_us(control_byte))

    def last_control(self, board: int, channel: int) -> int:
        return int(self._sim.zelk_sim_last_control(board, channel))

    def starts(self, board: int, channel: int) -> int:
        return int(self._sim.zelk_sim_channel_starts(board, channel))

    def make_count_restless(self, board: int, channel: int) -> None:
        assert self._sim.zelk_sim_make_count_restless(board, channel, 1) == 1

    def never_ready(self, board: int, channel: int) -> None:
        assert self._sim.zelk_sim_stick_ready(board, channel, READY_STUCK_CLEAR) == 1

    def io_base(self, board: int) -> int:
        return int(self._sim.zelk_sim_board_io_base(board))

    def port_reads(self) -> int:
        return int(self._sim.zelk_sim_port_reads())

    def stray_accesses(self) -> int:
        return int(self._sim.zelk_sim_stray_accesses(STRAY_ANY))

    def back_to_real_clock(self) -> None:
        self._sim.zelk_sim_use_real_clock()


@pytest.fixture(scope="session")
def simulated_bus() -> SimulatedBus:
    return SimulatedBus()


@pytest.fixture
def bus(simulated_bus: SimulatedBus, monkeypatch: pytest.MonkeyPatch) -> Iterator[SimulatedBus]:
    """A fresh default bus of two boards on virtual time, which acquisitions run on too;
    afterwards, no port access strayed outside the boards."""
    simulated_bus.rebuild(BOARDS)
    simulated_bus.drive_acquisitions(monkeypatch)
    yield simulated_bus
    assert simulated_bus.stray_accesses() == 0


@pytest.fixture
def real_bus(simulated_bus: SimulatedBus) -> Iterator[SimulatedBus]:
    """A fresh default bus of two boards on the real clock."""
    simulated_bus.rebuild(BOARDS, virtual=False)
    yield simulated_bus
    assert simulated_bus.stray_accesses() == 0

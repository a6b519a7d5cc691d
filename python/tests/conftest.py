"""Shared fixtures: the simulated bus behind the library, shaped through the simulator's own
control functions, which live in the SDK library that the zelk library loaded."""

from __future__ import annotations

import ctypes
import sys
from pathlib import Path

import pytest

import zelk

BOARDS = 2
VIRTUAL_START_TICKS = 1000
STRAY_ANY = 0
EVERY = -1


def pytest_report_header() -> str:
    return f"zelk package {zelk.__file__}, library {zelk.library_path}"


def _simulator_name() -> str:
    return "PlxApi.dll" if sys.platform == "win32" else "libPlxApi.so"


def _load_simulator() -> ctypes.CDLL:
    # Loading the file the process already holds gives the same instance, so the bus shaped
    # here is the one the zelk library sees.
    beside = Path(zelk.library_path).resolve().parent / _simulator_name()
    simulator = ctypes.CDLL(str(beside) if beside.exists() else _simulator_name())
    i32, u32, u64 = ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint64
    prototypes = {
        "zelk_sim_reset_boards": (i32, [i32]),
        "zelk_sim_use_virtual_clock": (None, [u32]),
        "zelk_sim_advance_us": (i32, [u64]),
        "zelk_sim_set_rate": (i32, [i32, i32, u32]),
        "zelk_sim_gate_us": (u32, [u32]),
        "zelk_sim_last_control": (i32, [i32, i32]),
        "zelk_sim_channel_starts": (u64, [i32, i32]),
        "zelk_sim_make_count_restless": (i32, [i32, i32, i32]),
        "zelk_sim_stray_accesses": (u64, [i32]),
    }
    for name, (result, arguments) in prototypes.items():
        function = getattr(simulator, name)
        function.restype = result
        function.argtypes = arguments
    return simulator


class SimulatedBus:
    """The simulated boards, on a virtual clock that moves only when a test advances it."""

    def __init__(self, simulator: ctypes.CDLL) -> None:
        self._sim = simulator

    def rebuild(self, boards: int) -> None:
        """A fresh bus of `boards` boards on the virtual clock, discovered again by zelk."""
        assert self._sim.zelk_sim_reset_boards(boards) == 1
        self._sim.zelk_sim_use_virtual_clock(VIRTUAL_START_TICKS)
        assert zelk.boards() == boards

    def advance_us(self, microseconds: int) -> None:
        assert self._sim.zelk_sim_advance_us(microseconds) == 1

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

    def stray_accesses(self) -> int:
        return int(self._sim.zelk_sim_stray_accesses(STRAY_ANY))


@pytest.fixture(scope="session")
def simulator() -> ctypes.CDLL:
    return _load_simulator()


@pytest.fixture
def bus(simulator: ctypes.CDLL):
    """A fresh default bus of two boards; afterwards, no port access strayed outside them."""
    simulated = SimulatedBus(simulator)
    simulated.rebuild(BOARDS)
    yield simulated
    assert simulated.stray_accesses() == 0

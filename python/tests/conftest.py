# SPDX-License-Identifier: MIT
"""Shared fixtures: the simulated bus behind the library.

The tests run the boards on a virtual clock, which only the test bed's PlxApi has (built in
tests/testbed, never installed): it is loaded here, before the zelk library, which then gets it
for the SDK library it needs. Every use of its control functions is in the one class
SimulatedBus below, so that a change of that interface is made in one place."""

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
REPOSITORY = Path(__file__).resolve().parents[2]

# The test bed's PlxApi in the checkout's build folder, or the file ZELK_TESTBED_LIBRARY names.
TESTBED_VARIABLE = "ZELK_TESTBED_LIBRARY"
if sys.platform == "win32":
    TESTBED_BUILT = REPOSITORY / "build" / "bin" / "testbed" / "PlxApi.dll"
else:
    TESTBED_BUILT = REPOSITORY / "build" / "tests" / "testbed" / "libPlxApi.so.1"

# From providers/simulator/sim_control.h: what zelk_sim_counter and zelk_sim_channel tell.
STRAY_ANY = 0
PORT_READS = 4
CHANNEL_STARTS = 1
CHANNEL_LAST_CONTROL = 2
# Where the default bus puts board k: at 0xE000 + 0x100 * k (sim_control.h).
DEFAULT_FIRST_IO_BASE = 0xE000
DEFAULT_IO_BASE_STEP = 0x100
MESSAGE_SIZE = 256


def _load_the_test_bed() -> None:
    # Loaded first, the library answers the zelk library's need of a libPlxApi.so.1 (by its
    # SONAME) or a PlxApi.dll (by its name), whatever the zelk library's own search would find.
    testbed = Path(os.environ.get(TESTBED_VARIABLE) or TESTBED_BUILT)
    if not testbed.is_file():
        pytest.exit(
            f"the test bed's PlxApi is not at {testbed}: build it (cmake --build build --target"
            f" zelk_testbed_plxapi), or set {TESTBED_VARIABLE} to its file",
            returncode=2,
        )
    ctypes.CDLL(str(testbed))


_load_the_test_bed()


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
        "zelk_sim_load_config": ("i32", ["text", "text", "size"]),
        "zelk_sim_apply": ("i32", ["text", "text", "size"]),
        "zelk_sim_use_virtual_clock": (None, ["u32"]),
        "zelk_sim_use_real_clock": (None, []),
        "zelk_sim_advance_us": ("i32", ["u64"]),
        "zelk_sim_set_rate": ("i32", ["i32", "i32", "u32"]),
        "zelk_sim_gate_us": ("u32", ["u32"]),
        "zelk_sim_channel": ("u64", ["i32", "i32", "i32"]),
        "zelk_sim_counter": ("u64", ["i32"]),
    }
    _TYPES = {
        "i32": ctypes.c_int32,
        "u32": ctypes.c_uint32,
        "u64": ctypes.c_uint64,
        "text": ctypes.c_char_p,
        "size": ctypes.c_size_t,
        None: None,
    }

    def __init__(self) -> None:
        zelk.boards()  # the zelk library loaded, over the test bed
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

    def _run(self, function: str, text: str) -> None:
        # zelk_sim_load_config or zelk_sim_apply, failing the test with the simulator's message.
        message = ctypes.create_string_buffer(MESSAGE_SIZE)
        accepted = getattr(self._sim, function)(text.encode(), message, MESSAGE_SIZE)
        assert accepted == 1, f"{function}({text!r}): {message.value.decode()}"

    def load(self, description: str, virtual: bool = True) -> int:
        """A fresh bus as the simulator's language describes it, on virtual time or the real
        clock, discovered again; the number of boards zelk found."""
        self._run("zelk_sim_load_config", description)
        if virtual:
            self._sim.zelk_sim_use_virtual_clock(VIRTUAL_START_TICKS)
        self.virtual_us = 0
        return zelk.rediscover()

    def rebuild(self, boards: int, virtual: bool = True) -> None:
        """A fresh default bus of `boards` boards, on virtual time or the real clock, discovered
        again."""
        assert self.load(f"boards {boards}\n", virtual) == boards

    def apply(self, statements: str) -> None:
        """Fault and rate statements on the running bus ("fault open 2")."""
        self._run("zelk_sim_apply", statements)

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
        """The last control byte written to the channel; -1 before the first."""
        figure = self._sim.zelk_sim_channel(board, channel, CHANNEL_LAST_CONTROL)
        return int(ctypes.c_int64(figure).value)  # -1 comes as the 64-bit pattern of -1

    def starts(self, board: int, channel: int) -> int:
        return int(self._sim.zelk_sim_channel(board, channel, CHANNEL_STARTS))

    def make_count_restless(self, board: int, channel: int) -> None:
        self.apply(f"fault restless {board} {channel}\n")

    def never_ready(self, board: int, channel: int) -> None:
        self.apply(f"fault ready-stuck {board} {channel} clear\n")

    def io_base(self, board: int) -> int:
        """Where the default bus (rebuild) puts the board's I/O window, as the simulator
        documents it. The simulator's library does not tell it, and asking zelk would check
        zelk against itself."""
        return DEFAULT_FIRST_IO_BASE + DEFAULT_IO_BASE_STEP * board

    def port_reads(self) -> int:
        return int(self._sim.zelk_sim_counter(PORT_READS))

    def stray_accesses(self) -> int:
        return int(self._sim.zelk_sim_counter(STRAY_ANY))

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

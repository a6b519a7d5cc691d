"""zelk: PCI counter boards with four 24-bit counter channels each, from Python.

A thin layer over the zelk shared library (through ctypes). The library is loaded on import:
from the path in ``ZELK_LIBRARY`` if that is set, else from beside this package, else by the
system loader's search.

    import zelk

    print(zelk.boards(), "boards")
    channel = zelk.Channel(0, 0)
    channel.configure(mode=1, param=5, value=1.0)
    channel.start()
    if channel.wait_ready(timeout=1.0):
        print(channel.count)

Calls are serialised by one lock, as the library must be called from one thread at a time.
"""

from __future__ import annotations

import ctypes
import operator
import threading
import time
from typing import Optional, SupportsFloat, SupportsIndex, Tuple

from . import _rules
from ._native import LibraryNotFound, load_library

__all__ = ["Board", "Channel", "LibraryNotFound", "NoStableCount", "boards", "library_path"]
__version__ = "1.0.0"

MAX_BOARDS = 8
CHANNELS_PER_BOARD = 4

_library, library_path = load_library()
_calls = threading.Lock()

_REFUSED = -1
_KEEP_STORED_PARAM = -1
_INT32_LOW = -(2**31)
_INT32_HIGH = 2**31 - 1
# How long wait_ready pauses between two looks at the ready bit.
_READY_POLL_SECONDS = 0.001


class NoStableCount(RuntimeError):
    """The channel was ready, but its count would not hold still for two readings in a row."""


def _int32(value: SupportsIndex) -> int:
    # An integer beyond 32 bits is held at the nearest bound, which the library treats as it
    # treats every other value outside its rules, instead of letting ctypes wrap it into range.
    return min(max(operator.index(value), _INT32_LOW), _INT32_HIGH)


def boards() -> int:
    """Discovers the boards again and answers how many were found and opened (0 to 8).

    Every channel of every board is unconfigured afterwards, also when the same boards are
    found: configure the channels again before using them.
    """
    with _calls:
        return int(_library.zelk_available_boards())


class Channel:
    """One counter channel: ``board`` 0 to boards() - 1, ``channel`` 0 to 3.

    A channel must be configured since the last discovery before it can be started, read or
    stepped; a call the library refuses raises ValueError.
    """

    def __init__(self, board: SupportsIndex, channel: SupportsIndex) -> None:
        self._board = operator.index(board)
        self._channel = operator.index(channel)
        self._indices = (_int32(board), _int32(channel))

    @property
    def board(self) -> int:
        """The board index."""
        return self._board

    @property
    def channel(self) -> int:
        """The channel index on its board."""
        return self._channel

    def __repr__(self) -> str:
        return f"zelk.Channel({self._board}, {self._channel})"

    def _refusal(self, operation: str) -> ValueError:
        if not 0 <= self._channel < CHANNELS_PER_BOARD:
            reason = f"channel must be 0 to {CHANNELS_PER_BOARD - 1}, not {self._channel}"
        else:
            reason = (
                f"board {self._board} is not among the boards found by the last discovery,"
                f" or its channel {self._channel} has not been configured since"
            )
        return ValueError(f"{operation} refused for {self!r}: {reason}")

    def configure(
        self,
        mode: SupportsIndex,
        param: SupportsIndex,
        value: SupportsFloat,
        extra1: SupportsFloat = 0.0,
        extra2: SupportsFloat = 0.0,
    ) -> None:
        """Validates and stores the channel's configuration; the board is not touched.

        ``mode`` 1 to 4; ``param``: 1 to 16 for modes 1, 3 and 4, 24 or 25 for mode 2;
        ``value``: 1.0 to 99.0 for modes 1, 3 and 4, 2**-126 to 1.0 for mode 2; ``extra1``
        and ``extra2``: anything but NaN. Values are rounded to 32-bit floats first.

        Raises ValueError naming the rule that failed, leaving an earlier configuration of
        the channel wholly in place. The first automatic step (step()) starts the channel.
        """
        arguments = (
            _int32(mode),
            _int32(param),
            float(value),
            float(extra1),
            float(extra2),
        )
        with _calls:
            stored = _library.zelk_configure_channel(*self._indices, *arguments)
        if stored == 1:
            return
        if not 0 <= self._channel < CHANNELS_PER_BOARD:
            raise self._refusal("configuration")
        rule = _rules.broken_rule(*arguments)
        if rule is not None:
            raise ValueError(f"configuration refused for {self!r}: {_rules.RULE_TEXTS[rule]}")
        raise ValueError(
            f"configuration refused for {self!r}: board {self._board} is not among the boards"
            " found by the last discovery"
        )

    def start(self, param: Optional[SupportsIndex] = None) -> None:
        """Starts (or restarts) the channel with its mode and parameter.

        ``param`` None keeps the stored parameter; a parameter the channel's mode admits
        replaces it for this and every later start; any other value is ignored, as the
        library ignores it. Raises ValueError when the library refuses the channel.
        """
        mode_param = _KEEP_STORED_PARAM if param is None else _int32(param)
        with _calls:
            started = _library.zelk_start(*self._indices, mode_param)
        if started != 1:
            raise self._refusal("start")

    @property
    def status(self) -> int:
        """The status byte, 0 to 255; bit 7 (0x80) is the ready bit. 0 also when the read failed.

        Raises ValueError when the library refuses the channel.
        """
        with _calls:
            status = _library.zelk_get_status(*self._indices)
        if status == _REFUSED:
            raise self._refusal("status")
        return int(status)

    @property
    def ready(self) -> bool:
        """Whether the channel's ready bit is set (False also when the read failed).

        Raises ValueError when the library refuses the channel.
        """
        with _calls:
            ready = _library.zelk_isready(*self._indices)
        if ready == _REFUSED:
            raise self._refusal("ready")
        return int(ready) == 1

    @property
    def count(self) -> int:
        """The channel's 24-bit count, 0 to 16777215; a ready channel's count is read until
        two readings agree.

        Raises ValueError when the library refuses the channel, and NoStableCount when the
        channel was ready but its count would not hold still.
        """
        with _calls:
            count = _library.zelk_get_count(*self._indices)
            # The library answers -1 both for a refusal and for no stable count; a refused
            # channel is also refused by the status read, which changes nothing.
            refused = count == _REFUSED and (
                _library.zelk_get_status(*self._indices) == _REFUSED
            )
        if refused:
            raise self._refusal("count")
        if count == _REFUSED:
            raise NoStableCount(f"{self!r} was ready, but its count would not hold still")
        return int(count)

    def step(self) -> Optional[int]:
        """One step of the automatic cycle, never waiting: answers the count when the channel
        was ready (it is then started again), else None.

        A channel that is not ready is started again once its last start lies more than
        20 ms back; a freshly configured channel is started by its first step. Raises
        ValueError when the library refuses the channel.
        """
        slot = ctypes.c_int32(_REFUSED)
        with _calls:
            made = _library.zelk_auto_count_channel(*self._indices, ctypes.byref(slot))
        if made == _REFUSED:
            raise self._refusal("step")
        return None if slot.value < 0 else int(slot.value)

    def wait_ready(self, timeout: float) -> bool:
        """Polls the ready bit until it is set or ``timeout`` seconds have passed; answers
        whether the channel became ready in time. Looks at least once, even with a timeout
        of 0 or less.

        Raises ValueError when the library refuses the channel.
        """
        deadline = time.monotonic() + timeout
        while True:
            if self.ready:
                return True
            remaining = deadline - time.monotonic()
            if not remaining > 0:
                return False
            time.sleep(min(remaining, _READY_POLL_SECONDS))


class Board:
    """One board, ``board`` 0 to boards() - 1, for the automatic cycle over its four channels."""

    def __init__(self, board: SupportsIndex) -> None:
        self._board = operator.index(board)

    @property
    def board(self) -> int:
        """The board index."""
        return self._board

    def __repr__(self) -> str:
        return f"zelk.Board({self._board})"

    def channel(self, channel: SupportsIndex) -> Channel:
        """The board's channel ``channel`` (0 to 3)."""
        return Channel(self._board, channel)

    def step(self) -> Tuple[Optional[int], Optional[int], Optional[int], Optional[int]]:
        """One automatic step (Channel.step) on each of the four channels in turn.

        Answers, per channel, the delivered count or None; an unconfigured channel is skipped
        and answers None. Raises ValueError when the board is not among those found by the
        last discovery.
        """
        slots = (ctypes.c_int32 * CHANNELS_PER_BOARD)(*([_REFUSED] * CHANNELS_PER_BOARD))
        with _calls:
            made = _library.zelk_auto_counts_board(_int32(self._board), slots)
        if made == _REFUSED:
            raise ValueError(
                f"step refused for {self!r}: board {self._board} is not among the boards found"
                " by the last discovery"
            )
        counts = tuple(None if value < 0 else int(value) for value in slots)
        return counts[0], counts[1], counts[2], counts[3]

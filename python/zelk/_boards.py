# SPDX-License-Identifier: MIT
"""Boards and channels: the library's functions as Python objects and exceptions.

The library answers -1 or 0 for every refusal alike; the package tells the causes apart
afterwards (zelk_board_location answers for the board alone, the configuration rules for a
configuration), so that each refusal raises the exception of its one cause.
"""

from __future__ import annotations

import array
import ctypes
import operator
import time
from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Tuple

from . import _native, _rules
from ._errors import (
    BoardNotFound,
    ChannelNotConfigured,
    ConfigurationRefused,
    NoStableCount,
    NoSuchChannel,
    NotReady,
    ReadyTimeout,
    ZelkError,
)

MAX_BOARDS = 8
CHANNELS_PER_BOARD = 4

_REFUSED = -1
_KEEP_STORED_PARAM = -1
_INT32_LOW = -(2**31)
_INT32_HIGH = 2**31 - 1
# How long read() and wait_ready() pause between two looks at the ready bit: a twentieth of
# the shortest gate the modes give (0.25 ms in mode 4) would waste the processor for nothing,
# since the longest (16 ms) is what usually runs.
_READY_POLL_SECONDS = 0.0005

_calls = _native.calls

# ---- the library's functions, bound at the first call that needs them ------------------------

_NativeFunction = Callable[..., int]


def _loading(name: str) -> _NativeFunction:
    """A stand-in for one of the library's functions: loads the library, binds every function,
    and calls the real one."""

    def load_then_call(*arguments: Any) -> int:
        _bind()
        return int(globals()[name](*arguments))

    return load_then_call


_available_boards: _NativeFunction = _loading("_available_boards")
_configure_channel: _NativeFunction = _loading("_configure_channel")
_get_status: _NativeFunction = _loading("_get_status")
_isready: _NativeFunction = _loading("_isready")
_get_count: _NativeFunction = _loading("_get_count")
_start: _NativeFunction = _loading("_start")
_auto_count_channel: _NativeFunction = _loading("_auto_count_channel")
_auto_counts_board: _NativeFunction = _loading("_auto_counts_board")
_board_location: _NativeFunction = _loading("_board_location")


def _bind() -> None:
    # Module globals rather than attributes of the library object: the hot paths (step) then
    # reach a function with one lookup.
    global _available_boards, _configure_channel, _get_status, _isready, _get_count, _start
    global _auto_count_channel, _auto_counts_board, _board_location
    library = _native.library().library
    _available_boards = library.zelk_available_boards
    _configure_channel = library.zelk_configure_channel
    _get_status = library.zelk_get_status
    _isready = library.zelk_isready
    _get_count = library.zelk_get_count
    _start = library.zelk_start
    _auto_count_channel = library.zelk_auto_count_channel
    _auto_counts_board = library.zelk_auto_counts_board
    _board_location = library.zelk_board_location


def library_path() -> str:
    """The path (or, when the system loader found it, the file name) of the zelk library in use.

    Loads the library if no call has needed it yet; raises LibraryNotFound when it cannot.
    """
    return _native.library().path


# ---- arguments -----------------------------------------------------------------------------


def _integer(value: Any, what: str) -> int:
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None


def _number(value: Any, what: str) -> float:
    # float() would also read a string ("5"); only numbers are taken.
    if isinstance(value, (str, bytes, bytearray)) or not (
        hasattr(type(value), "__float__") or hasattr(type(value), "__index__")
    ):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return float(value)


def _int32(value: int) -> int:
    # A value beyond 32 bits is held at the nearest bound, which the library refuses or ignores
    # as it does every other value outside its rules, instead of letting ctypes wrap it.
    return min(max(value, _INT32_LOW), _INT32_HIGH)


def _checked_board(board: Any) -> int:
    index = _integer(board, "board")
    if not 0 <= index < MAX_BOARDS:
        raise BoardNotFound(
            f"board {index} does not exist: zelk numbers the boards it finds from 0 to"
            f" {MAX_BOARDS - 1}"
        )
    return index


def _checked_channel(channel: Any) -> int:
    index = _integer(channel, "channel")
    if not 0 <= index < CHANNELS_PER_BOARD:
        raise NoSuchChannel(
            f"channel {index} does not exist: a board's channels are numbered 0 to"
            f" {CHANNELS_PER_BOARD - 1}"
        )
    return index


# ---- what the package knows of the boards --------------------------------------------------


class Configuration(NamedTuple):
    """A channel's settings, as the library stored them (values rounded to 32-bit floats)."""

    mode: int
    param: int
    value: float
    extra1: float
    extra2: float


# The configurations stored through this package since the last discovery, by (board, channel):
# what start() checks a parameter against, and what Channel.configuration answers.
_configurations: Dict[Tuple[int, int], Configuration] = {}


class Location(NamedTuple):
    """Where a board was found: the bridge SDK's bus and slot numbers and its I/O base, which
    prints in hexadecimal, as every zelk program shows a port."""

    bus: int
    slot: int
    io_base: int

    def __repr__(self) -> str:
        return f"Location(bus={self.bus}, slot={self.slot}, io_base=0x{self.io_base:04x})"


def _location(board: int) -> Optional[Location]:
    values = (ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32())
    with _calls:
        found = _board_location(board, *(ctypes.byref(value) for value in values))
    if found != 1:
        return None
    return Location(values[0].value, values[1].value, values[2].value)


def boards() -> int:
    """The number of boards the last discovery found and opened, 0 to 8.

    Discovery runs when the library is loaded; this does not repeat it, so configured channels
    stay configured (rediscover() repeats it). Boards are numbered 0 to boards() - 1.
    """
    with _calls:
        found = 0
        while found < MAX_BOARDS and _location(found) is not None:
            found += 1
        return found


def rediscover() -> int:
    """Closes the boards, discovers them again and answers how many were found (0 to 8).

    Every channel of every board is unconfigured afterwards, also when the same boards are
    found: configure the channels again before using them.
    """
    with _calls:
        found = _available_boards()
        _configurations.clear()
        return found


def _board_not_found(board: int, doing: str) -> BoardNotFound:
    found = boards()
    if found == 0:
        return BoardNotFound(
            f"{doing}: board {board} was not found: the last discovery found no boards"
            " (`zelk doctor` tells why)"
        )
    return BoardNotFound(
        f"{doing}: board {board} was not found: the last discovery found {found}"
        f" board{'s' if found > 1 else ''}, numbered 0 to {found - 1}; use one of those"
    )


def _refusal(board: int, channel: int, doing: str) -> ZelkError:
    """The exception for a call the library refused on a valid channel index."""
    with _calls:
        if _location(board) is None:
            return _board_not_found(board, doing)
    return ChannelNotConfigured(
        f"{doing}: channel {channel} of board {board} has not been configured since the last"
        f" discovery; configure it first: zelk.Channel({board}, {channel}).configure(mode,"
        " param, value)"
    )


class Channel:
    """One counter channel: ``Channel(board, channel)``, board 0 to boards() - 1, channel 0 to 3.

    Two Channel objects with the same indices are equal and name the same channel. The indices
    are checked at once (BoardNotFound outside 0 to 7, NoSuchChannel outside 0 to 3); whether
    the board was found is checked by each call, since a rediscovery may change it.

    A channel must be configured since the last discovery before it can be started, read or
    stepped (ChannelNotConfigured otherwise).
    """

    __slots__ = ("_board", "_channel", "_out")

    def __init__(self, board: int, channel: int) -> None:
        self._board = _checked_board(board)
        self._channel = _checked_channel(channel)
        slot = ctypes.c_int32(_REFUSED)
        # The slot that step() hands the library, made once: allocating it on every step
        # would cost as much as the step's own work. None while a step uses it.
        self._out: Optional[Tuple[ctypes.c_int32, Any]] = (slot, ctypes.pointer(slot))

    @property
    def board(self) -> int:
        """The board index."""
        return self._board

    @property
    def channel(self) -> int:
        """The channel index on its board, 0 to 3."""
        return self._channel

    def __repr__(self) -> str:
        return f"zelk.Channel({self._board}, {self._channel})"

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Channel):
            return NotImplemented
        return (self._board, self._channel) == (other._board, other._channel)

    def __hash__(self) -> int:
        return hash((self._board, self._channel))

    def _name(self) -> str:
        return f"channel {self._channel} of board {self._board}"

    def _gate_settings(self) -> str:
        # The settings that make the gate, as a message names them, when the package stored
        # the configuration; nothing when another user of the library did.
        known = _configurations.get((self._board, self._channel))
        return "" if known is None else f" (mode {known.mode}, parameter {known.param})"

    @property
    def configuration(self) -> Optional[Configuration]:
        """The configuration stored through zelk since the last discovery, or None."""
        return _configurations.get((self._board, self._channel))

    def configure(
        self,
        mode: int,
        param: int,
        value: float,
        extra1: float = 0.0,
        extra2: float = 0.0,
    ) -> None:
        """Validates and stores the channel's configuration; the board is not touched.

        ``mode`` 1 to 4; ``param``: 1 to 16 for modes 1, 3 and 4, 24 or 25 for mode 2;
        ``value``: 1.0 to 99.0 for modes 1, 3 and 4, 2**-126 to 1.0 for mode 2; ``extra1`` and
        ``extra2``: anything but NaN, and no finite number beyond a 32-bit float's range
        (3.4028235e38 is the largest; inf is taken). Values are rounded to 32-bit floats, as the
        library takes them, and as `zelk` reads its options. On the simulated boards mode 1 with parameter p gives a gate of p ms.

        Raises ConfigurationRefused naming the rule that failed and the value given, leaving an
        earlier configuration wholly in place; TypeError for an argument that is not a number.
        The channel starts at start() or at its first automatic step (step()).
        """
        given = (
            _integer(mode, "mode"),
            _integer(param, "param"),
            _number(value, "value"),
            _number(extra1, "extra1"),
            _number(extra2, "extra2"),
        )
        for name, extra in (("extra1", given[3]), ("extra2", given[4])):
            beyond = _rules.beyond_single(name, extra)
            if beyond is not None:
                raise ConfigurationRefused(f"configuration of {self._name()} refused: {beyond}")
        arguments = (_int32(given[0]), _int32(given[1]), *given[2:])
        with _calls:
            stored = _configure_channel(self._board, self._channel, *arguments)
            if stored == 1:
                _configurations[(self._board, self._channel)] = Configuration(
                    arguments[0],
                    arguments[1],
                    *(_rules.as_single(number) for number in arguments[2:]),
                )
                return
            if _location(self._board) is None:
                raise _board_not_found(self._board, f"configuring {self._name()}")
        rule = _rules.broken_rule(*given)
        raise ConfigurationRefused(
            f"configuration of {self._name()} refused: "
            + (rule if rule is not None else "the library refused it for a reason of its own")
        )

    def start(self, param: Optional[int] = None) -> None:
        """Starts (or restarts) the channel: the board counts for one gate, then is ready.

        ``param`` None (or -1) keeps the configured parameter; a parameter the channel's mode
        admits replaces it for this and every later start; any other parameter is ignored by
        the library, which starts the channel with the configured one. The library is the
        judge, whoever stored the configuration: start() raises ChannelNotConfigured or
        BoardNotFound exactly when the library refuses the channel, and nothing else.
        """
        mode_param = _KEEP_STORED_PARAM if param is None else _int32(_integer(param, "param"))
        with _calls:
            started = _start(self._board, self._channel, mode_param)
            if started == 1:
                key = (self._board, self._channel)
                known = _configurations.get(key)
                if known is not None and _rules.mode_param_valid(known.mode, mode_param):
                    _configurations[key] = known._replace(param=mode_param)
                return
        raise _refusal(self._board, self._channel, f"starting {self._name()}")

    @property
    def status(self) -> int:
        """The status byte, 0 to 255; bit 7 (0x80) is the ready bit. 0 also when the read failed."""
        with _calls:
            status = _get_status(self._board, self._channel)
        if status == _REFUSED:
            raise _refusal(self._board, self._channel, f"reading the status of {self._name()}")
        return status

    @property
    def ready(self) -> bool:
        """Whether the channel's gate has ended: its ready bit is set (False if the read failed)."""
        with _calls:
            ready = _isready(self._board, self._channel)
        if ready == _REFUSED:
            raise _refusal(self._board, self._channel, f"reading the ready bit of {self._name()}")
        return ready == 1

    @property
    def count(self) -> int:
        """The count of the channel's last gate, 0 to 16777215, read until two readings agree.

        Raises NotReady while the gate runs (read() waits for it), NoStableCount when the count
        would not hold still, ChannelNotConfigured or BoardNotFound when the library refuses.
        """
        with _calls:
            ready = _isready(self._board, self._channel)
            if ready == 1:
                count = _get_count(self._board, self._channel)
        if ready == _REFUSED:
            raise _refusal(self._board, self._channel, f"reading the count of {self._name()}")
        if ready != 1:
            raise NotReady(
                f"{self._name()} is still counting: its gate has not ended; read(timeout=...)"
                " waits for the count"
            )
        if count == _REFUSED:
            raise NoStableCount(
                f"{self._name()} was ready, but its count changed between every two readings;"
                " start() it for a new gate, and check the board if this repeats"
            )
        return count

    def wait_ready(self, timeout: float = 1.0) -> None:
        """Waits until the channel's gate has ended, at most ``timeout`` seconds.

        Looks at least once, even with a timeout of 0. Raises ReadyTimeout (a TimeoutError)
        when the time runs out; ChannelNotConfigured or BoardNotFound when the library refuses.
        """
        seconds = _number(timeout, "timeout")
        deadline = time.monotonic() + seconds
        while not self.ready:
            remaining = deadline - time.monotonic()
            if not remaining > 0:
                raise ReadyTimeout(
                    f"{self._name()} did not become ready within {seconds:g} s: its gate"
                    f"{self._gate_settings()} ends only after a start; start() it first, or"
                    " wait longer"
                )
            time.sleep(min(remaining, _READY_POLL_SECONDS))

    def read(self, timeout: float = 1.0) -> int:
        """Waits until the channel is ready (at most ``timeout`` seconds) and answers its count.

        Does not start the channel: start() it first, and again for the next gate. Raises
        ReadyTimeout (a TimeoutError) when the time runs out, and what ``count`` raises.
        """
        self.wait_ready(timeout)
        return self.count

    def step(self) -> Optional[int]:
        """One step of the automatic cycle, never waiting: the count when the channel was ready
        (it is then started again), else None.

        A channel that is not ready is started again once its last start lies more than 20 ms
        back; a freshly configured channel is started by its first step. Raises
        ChannelNotConfigured or BoardNotFound when the library refuses the channel.
        """
        with _calls:
            out = self._out
            if out is None:  # a signal handler's step inside this channel's own step
                return self._step_with_own_slot()
            self._out = None
            try:
                made = _auto_count_channel(self._board, self._channel, out[1])
                count = out[0].value
                if count >= 0:
                    out[0].value = _REFUSED
            finally:
                self._out = out
        if made != 1:
            raise _refusal(self._board, self._channel, f"stepping {self._name()}")
        return count if count >= 0 else None

    def _step_with_own_slot(self) -> Optional[int]:
        slot = ctypes.c_int32(_REFUSED)
        with _calls:
            made = _auto_count_channel(self._board, self._channel, ctypes.byref(slot))
        if made != 1:
            raise _refusal(self._board, self._channel, f"stepping {self._name()}")
        return slot.value if slot.value >= 0 else None


_NO_DELIVERY: List[Any] = [_REFUSED] * CHANNELS_PER_BOARD
_NO_DELIVERY_SLOTS = array.array("i", _NO_DELIVERY)
_NO_COUNTS: Tuple[Optional[int], Optional[int], Optional[int], Optional[int]] = (None,) * 4


class Board:
    """One board, ``Board(board)`` with board 0 to boards() - 1: its location, its four channels
    (iterating a Board gives them) and the automatic cycle over them.

    Two Board objects with the same index are equal. The index is checked at once against 0 to
    7 (BoardNotFound); whether the board was found is checked by each call.
    """

    __slots__ = ("_board", "_out")

    def __init__(self, board: int) -> None:
        self._board = _checked_board(board)
        # The four slots step() hands the library, made once, with a view of them that reads
        # them four times faster than the array itself; None while a step uses them.
        slots = (ctypes.c_int32 * CHANNELS_PER_BOARD)(*_NO_DELIVERY)
        self._out: Optional[Tuple[ctypes.Array[ctypes.c_int32], memoryview]] = (
            slots,
            memoryview(slots).cast("B").cast("i"),
        )

    @property
    def board(self) -> int:
        """The board index."""
        return self._board

    def __repr__(self) -> str:
        return f"zelk.Board({self._board})"

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Board):
            return NotImplemented
        return self._board == other._board

    def __hash__(self) -> int:
        return hash((self._board,))

    def __iter__(self) -> Iterator[Channel]:
        """The board's four channels, 0 to 3."""
        return iter(self.channels)

    def __len__(self) -> int:
        return CHANNELS_PER_BOARD

    @property
    def channels(self) -> Tuple[Channel, Channel, Channel, Channel]:
        """The board's four channels, 0 to 3."""
        return (
            Channel(self._board, 0),
            Channel(self._board, 1),
            Channel(self._board, 2),
            Channel(self._board, 3),
        )

    def channel(self, channel: int) -> Channel:
        """The board's channel ``channel``; NoSuchChannel unless it is 0 to 3."""
        return Channel(self._board, channel)

    @property
    def location(self) -> Location:
        """Where the board was found: Location(bus, slot, io_base), as the bridge SDK numbers
        bus and slot (the simulator from bus 1, slot 0; the Linux PCI-file provider domain * 256
        + bus and function * 32 + device). Raises BoardNotFound."""
        location = _location(self._board)
        if location is None:
            raise _board_not_found(self._board, f"locating board {self._board}")
        return location

    def step(self) -> Tuple[Optional[int], Optional[int], Optional[int], Optional[int]]:
        """One automatic step (Channel.step) on each of the four channels in turn.

        Answers, per channel, the delivered count or None; an unconfigured channel is skipped
        and answers None. Raises BoardNotFound when the board is not among those found.
        """
        with _calls:
            out = self._out
            if out is None:  # a signal handler's step inside this board's own step
                return self._step_with_own_slots()
            self._out = None
            try:
                made = _auto_counts_board(self._board, out[0])
                values = out[1].tolist()
                if values != _NO_DELIVERY:
                    out[1][:] = _NO_DELIVERY_SLOTS
            finally:
                self._out = out
        if made != 1:
            raise _board_not_found(self._board, f"stepping board {self._board}")
        if values == _NO_DELIVERY:
            return _NO_COUNTS
        first, second, third, fourth = values
        return (
            first if first >= 0 else None,
            second if second >= 0 else None,
            third if third >= 0 else None,
            fourth if fourth >= 0 else None,
        )

    def _step_with_own_slots(
        self,
    ) -> Tuple[Optional[int], Optional[int], Optional[int], Optional[int]]:
        out = (ctypes.c_int32 * CHANNELS_PER_BOARD)(*_NO_DELIVERY)
        with _calls:
            made = _auto_counts_board(self._board, out)
        if made != 1:
            raise _board_not_found(self._board, f"stepping board {self._board}")
        first, second, third, fourth = (value if value >= 0 else None for value in out)
        return first, second, third, fourth


def every_channel() -> List[Channel]:
    """Every channel of every board found by the last discovery."""
    return [channel for board in range(boards()) for channel in Board(board)]

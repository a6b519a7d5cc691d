# SPDX-License-Identifier: MIT
"""Acquisition: the automatic cycle over chosen channels, timed to their gates, as readings.

Polling a channel costs a port access (its status byte) each time, and a count is delivered
only when its gate has ended. So each channel's gate is learned, as the time from a start to
the step that finds it ready, and the loop sleeps until the next gate is due to end, then
looks closely around that time. The estimate is the shortest start-to-ready time seen: never
shorter than the gate, and, since a look that already finds the channel ready lowers it, it
settles within a close look of the gate.
"""

from __future__ import annotations

import math
import time
from datetime import datetime, timedelta, timezone
from typing import Any, Iterable, Iterator, List, NamedTuple, Optional, Sequence, Union

from ._boards import Board, Channel, every_channel
from ._errors import ChannelNotConfigured, ReadyTimeout

# The settings a channel that is not configured gets: mode 1 with parameter 10, a 10 ms gate
# on the simulated boards, well inside the 20 ms after which the automatic cycle restarts a
# channel.
DEFAULT_MODE = 1
DEFAULT_PARAM = 10
DEFAULT_VALUE = 1.0

# The library leaves a channel that is not ready alone while its start lies at most 20 ms back
# in its millisecond ticks (READY_WAIT_MS in the core's channel/ready_wait.h, which the tests
# hold this copy to), and restarts it after. Past this much time since the start the package
# knows, a step that delivered nothing may have restarted the channel, so the start is no
# longer known exactly.
LIBRARY_READY_WAIT_MS = 20
_LIBRARY_RESTART_SECONDS = LIBRARY_READY_WAIT_MS / 1000
# How often a channel whose gate is not learned yet is looked at: the first reading's gate is
# then bounded within a quarter millisecond (1.25 % of a 10 ms gate either way), at some 40
# looks in a 10 ms gate.
_UNKNOWN_GATE_POLL_SECONDS = 0.00025
# How long before the expected end of a gate the loop wakes, and how often it then looks:
# Python's sleep overshoots by some 50 to 100 microseconds, so waking a little early and
# looking often keeps a delivery within a fraction of a millisecond of the gate's end.
_EARLY_SECONDS = 0.0002
_CLOSE_POLL_SECONDS = 0.0001
# How far a gate's bounds may cross before they are taken to show a changed gate.
_BOUNDS_SLACK_SECONDS = 0.001

# The clocks and the pause of the loop; the tests put the simulator's virtual time here.
monotonic = time.monotonic
sleep = time.sleep


def wall_clock() -> datetime:
    return datetime.now(timezone.utc)


class Reading(NamedTuple):
    """One count a channel delivered, in the units of `zelk watch --csv`: seconds, UTC, hertz.

    ``time``: time.monotonic() seconds when the step that delivered it began; ``utc``: the same
    moment as a timezone-aware datetime in UTC (taken from the wall clock at the start of the
    acquisition plus the monotonic time since, so it never jumps); ``board``, ``channel``: the
    indices; ``count``: the count of the gate that had just ended, 0 to 16777215.

    ``gate_seconds``: how long that gate was, from the channel's start to its ready bit, as the
    acquisition's own looks at the channel bound it on this computer's clock (midway between
    the latest look that found it counting and the earliest that found it ready); ``rate_hz``:
    count / gate_seconds. They measure this PC's timing of the board, not the board's
    specification; NaN when no look bounded the gate (a channel the library had to restart).
    """

    time: float
    utc: datetime
    board: int
    channel: int
    count: int  # type: ignore[assignment]  # the field, in place of tuple.count()
    gate_seconds: float
    rate_hz: float


ChannelsLike = Union[Channel, Board, Iterable[Union[Channel, Board, Sequence[int]]], None]


def chosen_channels(channels: ChannelsLike) -> List[Channel]:
    """Channels from Channel and Board objects and (board, channel) pairs; None: every channel
    of every board found."""
    if channels is None:
        return every_channel()
    items: Iterable[Any] = [channels] if isinstance(channels, (Channel, Board)) else channels
    chosen: List[Channel] = []
    for item in items:
        if isinstance(item, Channel):
            chosen.append(item)
        elif isinstance(item, Board):
            chosen.extend(item)
        elif isinstance(item, (tuple, list)) and len(item) == 2:
            chosen.append(Channel(item[0], item[1]))
        else:
            raise TypeError(
                "channels are Channel or Board objects or (board, channel) pairs, not"
                f" {item!r}"
            )
    if not chosen:
        raise ValueError("no channels to acquire from: give at least one")
    seen = set()
    for channel in chosen:
        if channel in seen:
            raise ValueError(f"{channel!r} is given twice; give each channel once")
        seen.add(channel)
    return chosen


class _Tracked:
    """One channel under acquisition and what is known of its gate.

    A look that finds the channel counting ``since`` seconds after its start shows the gate is
    longer; one that finds it ready shows the gate is at most that long. The gate does not
    change while the channel is acquired, so the bounds of every gate add up: ``low`` is the
    longest time at which a look found it counting, ``high`` the shortest at which one found it
    ready.
    """

    __slots__ = (
        "channel", "started", "start_exact", "gate", "next_look", "delivered", "last_delivery",
        "low", "high",
    )

    def __init__(self, channel: Channel, started: float) -> None:
        self.channel = channel
        self.started = started
        self.start_exact = True
        self.gate: Optional[float] = None
        self.next_look = started + _UNKNOWN_GATE_POLL_SECONDS
        self.delivered = 0
        self.last_delivery = started
        self.low = 0.0
        self.high = math.inf

    def measured_gate(self) -> float:
        """The gate of the count just delivered: midway between the bounds, NaN with none."""
        if self.high == math.inf:
            return math.nan
        if self.low <= 0.0:
            return self.high
        return (self.low + self.high) / 2

    def _disagree(self, latest: float) -> None:
        # A look's time since the start is off by the few microseconds a step takes, so bounds
        # may cross by that much: they then meet at the latest look. Farther apart, the gate
        # has changed (a new parameter, a clock step), and is learnt afresh from that look.
        if abs(self.high - self.low) < _BOUNDS_SLACK_SECONDS:
            self.low = self.high = latest
        elif latest == self.high:
            self.low = 0.0
        else:
            self.high = math.inf

    def delivered_at(self, moment: float, restarted: float) -> float:
        """The step that began at ``moment`` delivered and restarted the channel by
        ``restarted``; answers the measured gate of the count it delivered."""
        observed = moment - self.started
        if self.start_exact:
            self.gate = observed if self.gate is None else min(self.gate, observed)
            self.high = min(self.high, observed)
            if self.low >= self.high:
                self._disagree(self.high)
        measured = self.measured_gate()
        # The step that delivered started the next gate, as its last access.
        self.started = restarted
        self.start_exact = True
        self.last_delivery = moment
        self.delivered += 1
        if self.gate is None:
            self.next_look = moment + _UNKNOWN_GATE_POLL_SECONDS
        else:
            self.next_look = moment + self.gate - min(_EARLY_SECONDS, self.gate / 4)
        return measured

    def nothing_at(self, moment: float) -> None:
        since = moment - self.started
        if since > _LIBRARY_RESTART_SECONDS:
            self.started = moment
            self.start_exact = False
        elif self.start_exact:
            self.low = max(self.low, since)
            if self.low >= self.high:
                self._disagree(self.low)
        if self.gate is None or not self.start_exact:
            self.next_look = moment + _UNKNOWN_GATE_POLL_SECONDS
        else:
            due = self.started + self.gate - min(_EARLY_SECONDS, self.gate / 4)
            self.next_look = due if due > moment else moment + _CLOSE_POLL_SECONDS


def _prepare(
    chosen: List[Channel], settings: Optional[tuple[int, int, float, float, float]]
) -> None:
    for channel in chosen:
        if settings is not None:
            channel.configure(*settings)
            continue
        try:
            channel.ready
        except ChannelNotConfigured:
            channel.configure(DEFAULT_MODE, DEFAULT_PARAM, DEFAULT_VALUE)


def _settings(
    mode: Optional[int],
    param: Optional[int],
    value: Optional[float],
    extra1: Optional[float],
    extra2: Optional[float],
) -> Optional[tuple[int, int, float, float, float]]:
    if mode is None and param is None and value is None and extra1 is None and extra2 is None:
        return None
    return (
        DEFAULT_MODE if mode is None else mode,
        DEFAULT_PARAM if param is None else param,
        DEFAULT_VALUE if value is None else value,
        0.0 if extra1 is None else extra1,
        0.0 if extra2 is None else extra2,
    )


def _checked_limits(
    count: Optional[int], duration: Optional[float], timeout: float
) -> tuple[Optional[int], float, float]:
    if count is not None:
        if isinstance(count, bool) or not isinstance(count, int):
            raise TypeError(f"count must be an integer, not {type(count).__name__}")
        # As `zelk watch --count`: an acquisition of no readings is a mistake, not a request.
        if count < 1:
            raise ValueError(f"count must be 1 or more readings per channel, not {count}")
    seconds = math.inf
    if duration is not None:
        seconds = float(duration)
        if not seconds >= 0:
            raise ValueError(f"duration must be 0 or more seconds, not {duration!r}")
    limit = float(timeout)
    if not limit > 0:
        raise ValueError(f"timeout must be more than 0 seconds, not {timeout!r}")
    return count, seconds, limit


def stream(
    channels: ChannelsLike = None,
    *,
    count: Optional[int] = None,
    duration: Optional[float] = None,
    timeout: float = 1.0,
    mode: Optional[int] = None,
    param: Optional[int] = None,
    value: Optional[float] = None,
    extra1: Optional[float] = None,
    extra2: Optional[float] = None,
) -> Iterator[Reading]:
    """Runs the automatic cycle over the channels and yields each Reading as it is delivered.

    ``channels``: Channel or Board objects or (board, channel) pairs; None (the default) takes
    every channel of every board found. ``count``: stop after this many readings per channel,
    1 or more (as `zelk watch --count`); ``duration``: stop after this many seconds; neither:
    run until the caller stops iterating.
    ``timeout``: raise ReadyTimeout (a TimeoutError) when a channel delivers nothing for this
    many seconds. Settings (``mode``, ``param``, ``value``, ``extra1``, ``extra2``): when any
    is given, every channel is configured with them (the others from mode 1, param 10, value
    1.0, extras 0.0); when none is given, configured channels keep their configuration and
    unconfigured ones get those defaults.

    Every channel is started afresh first, so each reading is the count of a gate that ran
    during the acquisition. Readings come in the order of their ``time``. The arguments are
    checked, and the channels configured, when stream() is called; the channels start when
    the first reading is asked for.
    """
    wanted, seconds, limit = _checked_limits(count, duration, timeout)
    chosen = chosen_channels(channels)
    _prepare(chosen, _settings(mode, param, value, extra1, extra2))
    return _readings(chosen, wanted, seconds, limit)


def _readings(
    chosen: List[Channel], wanted: Optional[int], seconds: float, limit: float
) -> Iterator[Reading]:
    began = monotonic()
    began_utc = wall_clock()
    end = began + seconds
    active: List[_Tracked] = []
    for channel in chosen:
        channel.start()
        active.append(_Tracked(channel, monotonic()))
    while active:
        now = monotonic()
        if now >= end:
            return
        for tracked in [tracked for tracked in active if tracked.next_look <= now]:
            moment = monotonic()
            delivered = tracked.channel.step()
            if delivered is None:
                tracked.nothing_at(moment)
                if moment - tracked.last_delivery > limit:
                    raise ReadyTimeout(
                        f"channel {tracked.channel.channel} of board {tracked.channel.board}"
                        f" delivered no count for {limit:g} s: its gate"
                        f"{tracked.channel._gate_settings()} does not end within the"
                        f" {LIBRARY_READY_WAIT_MS} ms after which the automatic cycle restarts a"
                        " channel; configure a shorter gate, or check the board's gate input"
                    )
                continue
            gate = tracked.delivered_at(moment, monotonic())
            if wanted is not None and tracked.delivered >= wanted:
                active.remove(tracked)
            yield Reading(
                moment,
                began_utc + timedelta(seconds=moment - began),
                tracked.channel.board,
                tracked.channel.channel,
                delivered,
                gate,
                delivered / gate if gate > 0 else math.nan,
            )
        if not active:
            return
        wake = min(min(tracked.next_look for tracked in active), end)
        pause = wake - monotonic()
        if pause > 0:
            sleep(pause)


def acquire(
    channels: ChannelsLike = None,
    *,
    count: Optional[int] = None,
    duration: Optional[float] = None,
    timeout: float = 1.0,
    mode: Optional[int] = None,
    param: Optional[int] = None,
    value: Optional[float] = None,
    extra1: Optional[float] = None,
    extra2: Optional[float] = None,
) -> List[Reading]:
    """Runs the automatic cycle over the channels and answers the list of Readings delivered.

    As stream(), but ``count`` (readings per channel) or ``duration`` (seconds) must be given,
    since the list is answered at the end. When a channel stops delivering, the ReadyTimeout
    raised carries the readings taken so far in its ``readings`` attribute.

        readings = zelk.acquire([(0, 0), (0, 1)], count=100)
    """
    if count is None and duration is None:
        raise ValueError(
            "acquire() needs count= or duration=, or it would never end; stream() runs until"
            " the caller stops"
        )
    readings: List[Reading] = []
    try:
        for reading in stream(
            channels,
            count=count,
            duration=duration,
            timeout=timeout,
            mode=mode,
            param=param,
            value=value,
            extra1=extra1,
            extra2=extra2,
        ):
            readings.append(reading)
    except ReadyTimeout as timed_out:
        timed_out.readings = readings  # type: ignore[attr-defined]
        raise
    return readings


def to_numpy(readings: Iterable[Reading]) -> Any:
    """The readings as a numpy structured array with the fields time (float64), utc
    (datetime64[us], UTC), board, channel and count (int32), gate_seconds and rate_hz
    (float64). Needs numpy, which zelk itself does not."""
    try:
        import numpy
    except ImportError:
        raise ImportError(
            "to_numpy() needs numpy, which is not installed: pip install numpy (on Debian:"
            " apt install python3-numpy)"
        ) from None
    fields = [
        ("time", "f8"),
        ("utc", "datetime64[us]"),
        ("board", "i4"),
        ("channel", "i4"),
        ("count", "i4"),
        ("gate_seconds", "f8"),
        ("rate_hz", "f8"),
    ]
    rows = [
        (reading.time, reading.utc.astimezone(timezone.utc).replace(tzinfo=None), reading.board,
         reading.channel, reading.count, reading.gate_seconds, reading.rate_hz)
        for reading in readings
    ]
    return numpy.array(rows, dtype=numpy.dtype(fields))

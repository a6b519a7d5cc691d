# SPDX-License-Identifier: MIT
"""Acquisition over the simulated boards: on the bus's virtual time, where the loop's sleeps
advance the boards, so what it delivers, when, and how often it looks are exact; and once on
the real clock, as a user runs it."""

from __future__ import annotations

import itertools
import math
import re
import threading
from datetime import datetime, timedelta, timezone
from pathlib import Path

import pytest

import zelk

REPOSITORY = Path(__file__).resolve().parents[2]
GATE_10_MS = 0x0A  # mode 1, parameter 10: the default settings


@pytest.fixture
def steps(monkeypatch):
    """Counts the channel steps an acquisition makes, per (board, channel)."""
    made = {}
    step = zelk.Channel.step

    def counting(channel):
        made[(channel.board, channel.channel)] = made.get((channel.board, channel.channel), 0) + 1
        return step(channel)

    monkeypatch.setattr(zelk.Channel, "step", counting)
    return made


def times_of(readings, board, channel):
    return [reading.time for reading in readings if (reading.board, reading.channel) == (board, channel)]


def test_readings_of_two_channels_with_their_counts_in_time_order(bus):
    zelk.Channel(0, 0).configure(1, 3, 1.0)  # 3 ms
    zelk.Channel(1, 2).configure(4, 8, 1.0)  # 8 x 250 us
    bus.set_rate(0, 0, 1_000_000)
    bus.set_rate(1, 2, 3_000_000)
    readings = zelk.acquire([zelk.Channel(0, 0), (1, 2)], count=20)
    assert len(readings) == 40
    assert {reading.count for reading in readings if reading.channel == 0} == {3000}
    assert {reading.count for reading in readings if reading.channel == 2} == {6000}
    assert [reading.time for reading in readings] == sorted(reading.time for reading in readings)
    first = readings[0]
    for reading in readings:
        assert reading.utc.tzinfo is timezone.utc
        assert abs((reading.utc - first.utc) - timedelta(seconds=reading.time - first.time)) < timedelta(microseconds=2)


@pytest.mark.parametrize("mode, param, gate_s", [(1, 10, 0.010), (1, 16, 0.016), (4, 3, 0.00075)])
def test_a_learned_gate_is_slept_through_and_its_end_caught_closely(bus, steps, mode, param, gate_s):
    readings = zelk.acquire([(0, 1)], count=30, mode=mode, param=param)
    times = times_of(readings, 0, 1)
    periods = [later - earlier for earlier, later in zip(times, times[1:])]
    # The first gates teach the loop; from then on each count comes within a close look (and
    # some rounding of the virtual time) of the gate's end, and costs a few looks, not one per
    # half millisecond of the gate.
    assert all(gate_s - 1e-6 <= period <= gate_s + 0.00025 for period in periods[3:]), periods
    first_gate_looks = gate_s / 0.00025 + 1
    assert steps[(0, 1)] <= first_gate_looks + 4 * 30, steps


@pytest.mark.parametrize("mode, param, gate_s", [(1, 10, 0.010), (1, 16, 0.016), (4, 3, 0.00075)])
def test_each_reading_carries_the_gate_its_looks_bounded_and_the_rate_over_it(bus, mode, param, gate_s):
    bus.set_rate(1, 2, 70_000)
    readings = zelk.acquire([(1, 2)], count=12, mode=mode, param=param)
    gates = [reading.gate_seconds for reading in readings]
    # The first gate is found by looks a quarter millisecond apart, so its figure lies within an
    # eighth of one; later looks close in around the gate's end, 0.1 ms apart, and the bounds of
    # every gate add up.
    assert abs(gates[0] - gate_s) <= 0.000125 + 1e-9, gates
    assert all(abs(gate - gate_s) <= 0.00005 + 1e-9 for gate in gates[4:]), gates
    for reading in readings:
        assert reading.count == round(70_000 * gate_s)
        assert reading.rate_hz == reading.count / reading.gate_seconds
    if gate_s == 0.010:  # the figure a user checks: within 3 % of the truth from the first reading
        assert all(abs(reading.rate_hz - 70_000) <= 0.03 * 70_000 for reading in readings)


def test_a_gate_no_look_bounded_is_not_a_number_and_the_next_one_is_measured_again():
    # A channel not ready past the library's wait may have been restarted by that look: its
    # start is no longer known, so the count that follows has no gate the looks can vouch for.
    tracked = zelk._acquisition._Tracked(zelk.Channel(0, 0), 0.0)
    tracked.nothing_at(0.025)
    assert math.isnan(tracked.delivered_at(0.030, 0.030))
    tracked.nothing_at(0.0395)  # 9.5 ms after the restart: still counting
    assert tracked.delivered_at(0.0400, 0.0400) == pytest.approx(0.00975)
    tracked.nothing_at(0.0498)  # the bounds of both gates add up: 9.8 to 10.0 ms
    assert tracked.delivered_at(0.0505, 0.0505) == pytest.approx(0.0099)


def test_the_restart_wait_is_the_cores(bus):
    # The acquisition judges when the library may have restarted a channel by the core's wait;
    # the core holds it in one header, which this copy must follow.
    header = (REPOSITORY / "src" / "channel" / "ready_wait.h").read_text()
    found = re.search(r"constexpr uint32_t READY_WAIT_MS = (\d+);", header)
    assert found, "src/channel/ready_wait.h names no READY_WAIT_MS"
    assert zelk._acquisition.LIBRARY_READY_WAIT_MS == int(found.group(1))


def test_duration_ends_the_acquisition_without_sleeping_past_it(bus):
    readings = zelk.acquire([(0, 0), (0, 3)], duration=0.1)
    assert 9 <= len(times_of(readings, 0, 0)) <= 10
    assert 9 <= len(times_of(readings, 0, 3)) <= 10
    assert all(reading.time < 0.1 for reading in readings)
    assert 0.1 <= bus.seconds() < 0.1 + 0.0005


def test_a_channel_that_never_delivers_ends_the_acquisition_with_the_readings_so_far(bus):
    bus.never_ready(0, 1)
    with pytest.raises(zelk.ReadyTimeout, match=r"channel 1 of board 0 delivered no count for 0.05 s: its gate \(mode 1, parameter 10\) does not end within the 20 ms") as timed_out:
        zelk.acquire([(0, 0), (0, 1)], count=1000, timeout=0.05)
    assert isinstance(timed_out.value, TimeoutError)
    kept = timed_out.value.readings
    assert kept and {(reading.board, reading.channel) for reading in kept} == {(0, 0)}


def test_unconfigured_channels_get_the_defaults_and_configured_ones_keep_theirs(bus):
    zelk.Channel(0, 0).configure(1, 5, 1.0)
    zelk.acquire([(0, 0), (0, 1)], count=1)
    assert (bus.last_control(0, 0), bus.last_control(0, 1)) == (0x05, GATE_10_MS)
    zelk.acquire([(0, 0), (0, 1)], count=1, param=2)
    assert (bus.last_control(0, 0), bus.last_control(0, 1)) == (0x02, 0x02)


def test_every_gate_counted_ran_during_the_acquisition(bus):
    channel = zelk.Channel(0, 0)
    channel.configure(1, 5, 1.0)
    channel.start()
    bus.advance_us(50_000)  # a gate that ended long before
    bus.set_rate(0, 0, 20_000)  # the gates of the acquisition count 100, the old one 50
    assert [reading.count for reading in zelk.acquire([channel], count=3)] == [100, 100, 100]


def test_channels_from_boards_pairs_and_every_board(bus):
    readings = zelk.acquire([zelk.Board(1)], count=1)
    assert sorted((reading.board, reading.channel) for reading in readings) == [(1, c) for c in range(4)]
    readings = zelk.acquire(count=1)
    assert len(readings) == 8
    readings = zelk.acquire(zelk.Channel(1, 1), count=2)
    assert [reading.channel for reading in readings] == [1, 1]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: zelk.acquire([(0, 0)]), ValueError, "needs count= or duration="),
        (lambda: zelk.acquire([], count=1), ValueError, "no channels"),
        (lambda: zelk.acquire([(0, 0), zelk.Channel(0, 0)], count=1), ValueError, "given twice"),
        (lambda: zelk.acquire([(0,)], count=1), TypeError, "pairs"),
        (lambda: zelk.acquire(["0,0"], count=1), TypeError, "pairs"),
        (lambda: zelk.acquire([(0, 9)], count=1), zelk.NoSuchChannel, "channel 9"),
        (lambda: zelk.acquire([(2, 0)], count=1), zelk.BoardNotFound, "board 2 was not found"),
        (lambda: zelk.acquire([(0, 0)], count=-1), ValueError, "count must be 1 or more"),
        (lambda: zelk.acquire([(0, 0)], count=0), ValueError, "count must be 1 or more readings per channel, not 0"),
        (lambda: zelk.stream([(0, 0)], count=0), ValueError, "count must be 1 or more"),
        (lambda: zelk.acquire([(0, 0)], count=2.5), TypeError, "count must be an integer"),
        (lambda: zelk.acquire([(0, 0)], duration=math.nan), ValueError, "duration must be"),
        (lambda: zelk.acquire([(0, 0)], count=1, timeout=0), ValueError, "timeout must be"),
        (lambda: zelk.acquire([(0, 0)], count=1, mode=2), zelk.ConfigurationRefused, "mode 2 admits parameter 24 or 25, not 10"),
    ],
)
def test_what_acquisition_refuses(bus, call, error, message):
    with pytest.raises(error, match=message):
        call()
    assert bus.starts(0, 0) == 0


def test_a_stream_checks_its_arguments_when_called(bus):
    with pytest.raises(zelk.NoSuchChannel):
        zelk.stream([(0, 9)])
    with pytest.raises(ValueError, match="timeout must be"):
        zelk.stream(timeout=-1)
    zelk.stream([(0, 1)], param=3)
    assert bus.last_control(0, 1) == -1 and zelk.Channel(0, 1).configuration.param == 3


def test_a_stream_yields_as_the_counts_come_and_stops_when_left(bus):
    stream = zelk.stream([(0, 2)])
    first = next(stream)
    assert first.count == 300 and 0.010 <= first.time <= 0.0106
    assert bus.seconds() == pytest.approx(first.time, abs=0.0006)  # nothing ran ahead
    more = list(itertools.islice(stream, 4))
    assert [reading.count for reading in more] == [300] * 4
    stream.close()


def test_to_numpy_gives_one_row_per_reading():
    numpy = pytest.importorskip("numpy")
    readings = [zelk.Reading(1.5, datetime(2026, 1, 2, 3, 4, 5, 678901, tzinfo=timezone.utc), 1, 2, 300, 0.0099, 300 / 0.0099)]
    table = zelk.to_numpy(readings)
    assert table.dtype.names == ("time", "utc", "board", "channel", "count", "gate_seconds", "rate_hz")
    assert (table["time"][0], table["board"][0], table["channel"][0], table["count"][0]) == (1.5, 1, 2, 300)
    assert (table["gate_seconds"][0], table["rate_hz"][0]) == (0.0099, 300 / 0.0099)
    assert table["utc"][0] == numpy.datetime64("2026-01-02T03:04:05.678901")
    assert zelk.to_numpy([]).shape == (0,)


def test_acquire_on_the_real_clock(real_bus):
    readings = zelk.acquire([(0, 0)], count=50)
    times = [reading.time for reading in readings]
    assert len(readings) == 50 and times == sorted(times) and len(set(times)) == 50
    assert {reading.count for reading in readings} == {100}


def test_threads_acquiring_from_their_own_channels_at_once(real_bus):
    results = {}

    def acquire(board, channel):
        results[(board, channel)] = [reading.count for reading in zelk.acquire([(board, channel)], count=10)]

    threads = [threading.Thread(target=acquire, args=pair) for pair in [(0, 0), (0, 3), (1, 1), (1, 2)]]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=30)
    assert results == {(0, 0): [100] * 10, (0, 3): [400] * 10, (1, 1): [600] * 10, (1, 2): [700] * 10}

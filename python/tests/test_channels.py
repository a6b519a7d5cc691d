"""The Pythonic layer on the simulated boards: rediscovery, configuration with the rule that
failed, refusals, a measurement by hand, the automatic cycle, and a count that will not hold."""

from __future__ import annotations

import math

import pytest

import zelk

MODE_TEXT = "mode must be 1, 2, 3 or 4"
PARAM_TEXT = "mode 2 admits parameter 24 or 25; modes 1, 3 and 4 admit 1 to 16"
VALUE_TEXT = "mode 2 admits a value from 1.1754944e-38 to 1.0; modes 1, 3 and 4 from 1.0 to 99.0"
NAN = math.nan
INF = math.inf


def expected_count(bus, board: int, channel: int, rate: int, control_byte: int) -> int:
    """Sets the channel's rate; answers what a whole gate of `control_byte` counts at it."""
    bus.set_rate(board, channel, rate)
    return rate * bus.gate_us(control_byte) // 1_000_000


def test_boards_rediscovers_and_leaves_every_channel_unconfigured(bus):
    channel = zelk.Channel(1, 3)
    channel.configure(1, 5, 1.0)
    assert channel.status == 0  # configured, never started
    bus.rebuild(3)
    with pytest.raises(ValueError, match="has not been configured since"):
        channel.status
    zelk.Channel(2, 0).configure(1, 5, 1.0)  # the third board is there now


@pytest.mark.parametrize(
    "arguments, rule",
    [
        ((5, 1, 1.0), MODE_TEXT),
        ((-1, 1, 1.0), MODE_TEXT),
        ((5, 99, NAN, NAN), MODE_TEXT),  # the mode is tested first
        ((0, 1, 1.0), PARAM_TEXT),  # as in the library: no mode admits a parameter for mode 0
        ((2**32 + 1, 5, 1.0), MODE_TEXT),  # not wrapped round to mode 1
        ((1, 2**32 + 5, 1.0), PARAM_TEXT),  # not wrapped round to parameter 5
        ((1, 0, 1.0), PARAM_TEXT),
        ((4, 17, 1.0), PARAM_TEXT),
        ((2, 16, 0.5), PARAM_TEXT),
        ((2, 26, 0.5), PARAM_TEXT),
        ((1, 5, 0.999), VALUE_TEXT),
        ((3, 5, 99.01), VALUE_TEXT),
        ((2, 24, 1.0000001), VALUE_TEXT),
        ((2, 24, 2.0**-127), VALUE_TEXT),  # a subnormal single
        ((2, 25, NAN), VALUE_TEXT),
        ((1, 5, -INF), VALUE_TEXT),
        ((1, 5, 1.0, NAN), "extra value 1 must not be NaN"),
        ((1, 5, 1.0, 0.0, NAN), "extra value 2 must not be NaN"),
        ((1, 16, 99.0, INF, -INF), None),
        ((2, 24, 2.0**-126), None),
        ((2, 25, 1.0, -0.0, 1e300), None),
        ((4, 1, 99.000001), None),  # rounds to 99.0 as a single
    ],
)
def test_configure_names_the_rule_a_refused_configuration_broke(bus, arguments, rule):
    channel = zelk.Channel(0, 2)
    if rule is None:
        channel.configure(*arguments)
        assert channel.status == 0
    else:
        with pytest.raises(ValueError) as refusal:
            channel.configure(*arguments)
        assert rule in str(refusal.value)


def test_a_refused_configuration_leaves_the_earlier_one_in_place(bus):
    channel = zelk.Channel(0, 1)
    channel.configure(1, 3, 1.0)
    with pytest.raises(ValueError):
        channel.configure(4, 3, 100.0)
    channel.start()
    assert bus.last_control(0, 1) == 0x03


OPERATIONS = {
    "configure": lambda channel: channel.configure(1, 5, 1.0),
    "start": lambda channel: channel.start(),
    "status": lambda channel: channel.status,
    "ready": lambda channel: channel.ready,
    "count": lambda channel: channel.count,
    "step": lambda channel: channel.step(),
    "wait_ready": lambda channel: channel.wait_ready(0),
}


BAD_INDICES = [
    (0, 4, "channel must be 0 to 3, not 4"),
    (0, -1, "channel must be 0 to 3, not -1"),
    (0, 2**32, "channel must be 0 to 3, not 4294967296"),  # not wrapped round to channel 0
    (2, 0, "board 2 is not among the boards found by the last discovery"),
    (-1, 0, "board -1 is not among the boards found by the last discovery"),
    (2**32, 0, "board 4294967296 is not among the boards found by the last discovery"),
]
UNCONFIGURED = (0, 0, "its channel 0 has not been configured since")


@pytest.mark.parametrize(
    "operation, board, channel, reason",
    [(operation, *case) for operation in sorted(OPERATIONS) for case in BAD_INDICES]
    + [(operation, *UNCONFIGURED) for operation in sorted(OPERATIONS) if operation != "configure"],
)
def test_a_refused_call_raises_value_error_with_the_reason(bus, operation, board, channel, reason):
    with pytest.raises(ValueError, match=reason):
        OPERATIONS[operation](zelk.Channel(board, channel))
    assert bus.starts(0, 0) == 0


@pytest.mark.parametrize("board", [2, -1, 2**31])
def test_a_board_step_on_a_board_not_found_raises_value_error(bus, board):
    with pytest.raises(ValueError, match="is not among the boards found"):
        zelk.Board(board).step()


def test_a_measurement_by_hand(bus):
    channel = zelk.Channel(1, 2)
    channel.configure(mode=1, param=5, value=1.0)
    count = expected_count(bus, 1, 2, 12_000, 0x05)
    channel.start()
    assert (channel.status, channel.ready) == (0x05, False)
    assert channel.wait_ready(0.01) is False  # the virtual clock stands still
    bus.advance_us(bus.gate_us(0x05))
    assert (channel.status, channel.ready) == (0x85, True)
    assert channel.wait_ready(0) is True
    assert channel.count == count
    assert bus.starts(1, 2) == 1  # reading neither starts nor restarts


def test_start_replaces_the_parameter_only_with_one_the_mode_admits(bus):
    channel = zelk.Channel(0, 3)
    channel.configure(1, 5, 1.0)
    sent = []
    for param in (9, None, 17, 2**32 + 3, 16, -1):
        channel.start(param)
        sent.append(bus.last_control(0, 3))
    assert sent == [0x09, 0x09, 0x09, 0x09, 0x10, 0x10]


def test_the_automatic_cycle_starts_delivers_and_restarts(bus):
    channel = zelk.Channel(0, 0)
    channel.configure(4, 8, 1.0)  # 0x48: eight quarter milliseconds
    count = expected_count(bus, 0, 0, 50_000, 0x48)
    assert channel.step() is None  # a fresh configuration is started by its first step
    assert bus.starts(0, 0) == 1
    bus.advance_us(bus.gate_us(0x48))
    assert channel.step() == count
    assert bus.starts(0, 0) == 2
    assert channel.step() is None  # restarted: not ready until its gate has run again
    bus.advance_us(bus.gate_us(0x48))
    assert channel.step() == count


def test_a_board_step_answers_per_channel_and_skips_unconfigured_channels(bus):
    zelk.Channel(1, 0).configure(1, 2, 1.0)
    zelk.Channel(1, 2).configure(3, 1, 50.0)
    counts = (expected_count(bus, 1, 0, 30_000, 0x02), expected_count(bus, 1, 2, 7_000, 0x20))
    board = zelk.Board(1)
    assert board.step() == (None, None, None, None)
    bus.advance_us(max(bus.gate_us(0x02), bus.gate_us(0x20)))
    assert board.step() == (counts[0], None, counts[1], None)
    assert (bus.starts(1, 1), bus.starts(1, 3)) == (0, 0)


def test_a_count_that_never_holds_still(bus):
    channel = zelk.Channel(0, 1)
    channel.configure(1, 1, 1.0)
    channel.start()
    bus.advance_us(bus.gate_us(0x01))
    bus.make_count_restless(0, 1)
    assert channel.ready
    with pytest.raises(zelk.NoStableCount):
        channel.count
    assert channel.step() is None  # nothing delivered, and the channel started again
    assert bus.starts(0, 1) == 2

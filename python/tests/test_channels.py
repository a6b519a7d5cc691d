# SPDX-License-Identifier: MIT
"""Boards and channels on the simulated boards: discovery, configuration and the rule that
failed, each refusal's own exception, a measurement by hand, the automatic cycle."""

from __future__ import annotations

import ctypes
import math
from fractions import Fraction

import pytest

import zelk

NAN = math.nan
INF = math.inf


def expected_count(bus, board: int, channel: int, rate: int, control_byte: int) -> int:
    """Sets the channel's rate; answers what a whole gate of `control_byte` counts at it."""
    bus.set_rate(board, channel, rate)
    return rate * bus.gate_us(control_byte) // 1_000_000


def test_boards_answers_without_unconfiguring_and_rediscover_unconfigures(bus):
    channel = zelk.Channel(1, 3)
    channel.configure(1, 5, 1.0)
    assert zelk.boards() == 2
    assert channel.status == 0  # still configured, never started
    assert channel.configuration == zelk.Configuration(1, 5, 1.0, 0.0, 0.0)
    bus.rebuild(3)
    assert zelk.boards() == 3
    assert channel.configuration is None
    with pytest.raises(zelk.ChannelNotConfigured, match="configure it first"):
        channel.status
    zelk.Channel(2, 0).configure(1, 5, 1.0)  # the third board is there now


@pytest.mark.parametrize(
    "arguments, rule",
    [
        ((5, 1, 1.0), "mode 5 does not exist: the modes are 1, 2, 3 and 4"),
        ((-1, 1, 1.0), "mode -1 does not exist"),
        ((0, 1, 1.0), "mode 0 does not exist"),  # the library refuses it at the parameter
        ((5, 99, NAN, NAN), "mode 5 does not exist"),  # the mode is tested first
        ((2**32 + 1, 5, 1.0), "does not exist"),  # not wrapped round to mode 1
        ((1, 2**32 + 5, 1.0), "mode 1 admits parameter 1 to 16, not 4294967301"),
        ((1, 0, 1.0), "mode 1 admits parameter 1 to 16, not 0"),
        ((4, 17, 1.0), "mode 4 admits parameter 1 to 16, not 17"),
        ((2, 16, 0.5), "mode 2 admits parameter 24 or 25, not 16"),
        ((2, 26, 0.5), "mode 2 admits parameter 24 or 25, not 26"),
        ((1, 5, 0.999), "mode 1 admits a value from 1.0 to 99.0, not 0.999"),
        ((3, 5, 99.01), "mode 3 admits a value from 1.0 to 99.0, not 99.01"),
        ((2, 24, 1.0000001), "mode 2 admits a value from 2**-126"),
        ((2, 24, 2.0**-127), "mode 2 admits a value from 2**-126"),  # a subnormal single
        ((2, 25, NAN), "not nan"),
        ((1, 5, -INF), "not -inf"),
        ((1, 5, 1.0, NAN), "extra1 must be a number, not NaN"),
        ((1, 5, 1.0, 0.0, NAN), "extra2 must be a number, not NaN"),
        # A finite number that would round to infinity, as `zelk read --extra1` refuses it.
        ((1, 5, 1.0, 3.4028236e38), "extra1 3.4028236e+38 is beyond the range of a 32-bit float (largest 3.4028235e+38)"),
        ((1, 5, 1.0, 0.0, -1e300), "extra2 -1e+300 is beyond the range of a 32-bit float"),
    ],
)
def test_a_refused_configuration_names_the_rule_and_the_value(bus, arguments, rule):
    channel = zelk.Channel(0, 2)
    channel.configure(1, 3, 1.0)
    with pytest.raises(zelk.ConfigurationRefused) as refusal:
        channel.configure(*arguments)
    assert rule in str(refusal.value)
    assert "channel 2 of board 0" in str(refusal.value)
    # The earlier configuration stays wholly in place.
    assert channel.configuration == zelk.Configuration(1, 3, 1.0, 0.0, 0.0)
    channel.start()
    assert bus.last_control(0, 2) == 0x03


@pytest.mark.parametrize(
    "arguments, stored",
    [
        ((1, 16, 99.0, INF, -INF), (1, 16, 99.0, INF, -INF)),
        ((2, 24, 2.0**-126), (2, 24, 2.0**-126, 0.0, 0.0)),
        ((2, 25, 1, -0.0, 3.4028235e38), (2, 25, 1.0, -0.0, 3.4028234663852886e38)),  # the largest single
        ((1, 5, 1.0, -3.40282356e38), (1, 5, 1.0, -3.4028234663852886e38, 0.0)),  # still rounds to it
        ((4, 1, 99.000001), (4, 1, 99.0, 0.0, 0.0)),  # rounds to 99.0 as a single
        ((3, 1, Fraction(3, 2)), (3, 1, 1.5, 0.0, 0.0)),  # any number, not only float
    ],
)
def test_an_accepted_configuration_is_stored_as_the_library_took_it(bus, arguments, stored):
    channel = zelk.Channel(0, 2)
    channel.configure(*arguments)
    assert channel.configuration == stored
    assert channel.status == 0


@pytest.mark.parametrize(
    "call, what",
    [
        (lambda channel: channel.configure(1, 10, "5"), "value must be a number, not str"),
        (lambda channel: channel.configure("1", 10, 1.0), "mode must be an integer, not str"),
        (lambda channel: channel.configure(1, 10.0, 1.0), "param must be an integer, not float"),
        (lambda channel: channel.configure(1, 10, 1.0, None), "extra1 must be a number, not NoneType"),
        (lambda channel: channel.configure(1, 10, 1.0, 0.0, b"1"), "extra2 must be a number, not bytes"),
        (lambda channel: channel.start("5"), "param must be an integer, not str"),
        (lambda channel: channel.wait_ready("1"), "timeout must be a number, not str"),
        (lambda channel: zelk.Channel("0", 0), "board must be an integer, not str"),
        (lambda channel: zelk.Channel(0, 1.0), "channel must be an integer, not float"),
    ],
)
def test_arguments_that_are_not_numbers_raise_type_error(bus, call, what):
    channel = zelk.Channel(0, 0)
    with pytest.raises(TypeError, match=what):
        call(channel)
    assert channel.configuration is None


@pytest.mark.parametrize(
    "make, error, message",
    [
        (lambda: zelk.Channel(0, 4), zelk.NoSuchChannel, "channel 4 does not exist: a board's channels are numbered 0 to 3"),
        (lambda: zelk.Channel(0, -1), zelk.NoSuchChannel, "channel -1 does not exist"),
        (lambda: zelk.Board(0).channel(9), zelk.NoSuchChannel, "channel 9 does not exist"),
        (lambda: zelk.Channel(0, 2**32), zelk.NoSuchChannel, "channel 4294967296 does not exist"),
        (lambda: zelk.Channel(8, 0), zelk.BoardNotFound, "board 8 does not exist: zelk numbers the boards it finds from 0 to 7"),
        (lambda: zelk.Board(-1), zelk.BoardNotFound, "board -1 does not exist"),
        (lambda: zelk.Board(2**32), zelk.BoardNotFound, "board 4294967296 does not exist"),
    ],
)
def test_indices_outside_every_board_are_refused_at_once(bus, make, error, message):
    with pytest.raises(error, match=message) as refusal:
        make()
    assert isinstance(refusal.value, ValueError)
    assert isinstance(refusal.value, zelk.ZelkError)


OPERATIONS = {
    "configure": lambda channel: channel.configure(1, 5, 1.0),
    "start": lambda channel: channel.start(),
    "start with a parameter": lambda channel: channel.start(5),
    "status": lambda channel: channel.status,
    "ready": lambda channel: channel.ready,
    "count": lambda channel: channel.count,
    "step": lambda channel: channel.step(),
    "wait_ready": lambda channel: channel.wait_ready(0),
    "read": lambda channel: channel.read(0),
}


@pytest.mark.parametrize("operation", sorted(OPERATIONS))
def test_a_board_not_found_raises_board_not_found(bus, operation):
    with pytest.raises(zelk.BoardNotFound) as refusal:
        OPERATIONS[operation](zelk.Channel(2, 0))
    assert "board 2 was not found: the last discovery found 2 boards, numbered 0 to 1; use one of those" in str(
        refusal.value
    )
    assert isinstance(refusal.value, ValueError)


@pytest.mark.parametrize("operation", sorted(set(OPERATIONS) - {"configure"}))
def test_an_unconfigured_channel_raises_channel_not_configured(bus, operation):
    with pytest.raises(zelk.ChannelNotConfigured) as refusal:
        OPERATIONS[operation](zelk.Channel(0, 1))
    assert str(refusal.value).endswith(
        "channel 1 of board 0 has not been configured since the last discovery; configure it"
        " first: zelk.Channel(0, 1).configure(mode, param, value)"
    )
    assert isinstance(refusal.value, ValueError)
    assert bus.starts(0, 1) == 0


def test_no_boards_at_all_says_where_to_look(bus):
    bus.rebuild(0)
    with pytest.raises(zelk.BoardNotFound, match=r"found no boards \(`zelk doctor` tells why\)"):
        zelk.Board(0).step()
    with pytest.raises(zelk.BoardNotFound):
        zelk.Board(0).location


@pytest.mark.parametrize("board", [2, 7])
def test_a_board_step_on_a_board_not_found_raises_board_not_found(bus, board):
    with pytest.raises(zelk.BoardNotFound, match=f"board {board} was not found"):
        zelk.Board(board).step()


def test_a_measurement_by_hand(bus):
    channel = zelk.Channel(1, 2)
    channel.configure(mode=1, param=5, value=1.0)
    count = expected_count(bus, 1, 2, 12_000, 0x05)
    channel.start()
    assert (channel.status, channel.ready) == (0x05, False)
    with pytest.raises(zelk.NotReady, match="still counting: its gate has not ended"):
        channel.count
    with pytest.raises(TimeoutError, match=r"did not become ready within 0.01 s: its gate \(mode 1, parameter 5\) ends only after a start") as timed_out:
        channel.read(timeout=0.01)  # the virtual clock stands still
    assert isinstance(timed_out.value, zelk.ReadyTimeout)
    bus.advance_us(bus.gate_us(0x05))
    assert (channel.status, channel.ready) == (0x85, True)
    channel.wait_ready(0)
    assert channel.read(timeout=0) == count
    assert channel.count == count
    assert bus.starts(1, 2) == 1  # reading neither starts nor restarts


def _configure_through_the_bare_library(board, channel, mode, param, value):
    # Another user of the same library in this process (a C extension, say): the package never
    # hears of this configuration.
    library = ctypes.CDLL(zelk.library_path())
    configure = library.zelk_configure_channel
    configure.restype = ctypes.c_int32
    configure.argtypes = [ctypes.c_int32] * 4 + [ctypes.c_float] * 3
    assert configure(board, channel, mode, param, value, 0.0, 0.0) == 1


@pytest.mark.parametrize("stored_by", ["the package", "the bare library"])
def test_start_leaves_the_parameter_to_the_library_whoever_stored_the_configuration(bus, stored_by):
    configurations = [(0, 3, 1, 5, 1.0), (0, 2, 2, 24, 0.5)]
    for configuration in configurations:
        if stored_by == "the package":
            zelk.Channel(*configuration[:2]).configure(*configuration[2:])
        else:
            _configure_through_the_bare_library(*configuration)
    channel = zelk.Channel(0, 3)
    # (parameter given, control byte the board then gets): one the mode admits replaces the
    # stored one for good; -1, None and those the mode does not admit keep it.
    for param, control in [(9, 0x09), (None, 0x09), (-1, 0x09), (17, 0x09), (0, 0x09),
                           (2**32 + 3, 0x09), (16, 0x10), (-2**40, 0x10)]:
        channel.start(param)
        assert bus.last_control(0, 3) == control, param
    assert bus.starts(0, 3) == 8  # the library refused none of them, nor did the package
    mode_2 = zelk.Channel(0, 2)
    for param, control in [(5, 0x00), (25, 0x20), (24 + 2**32, 0x20), (None, 0x20)]:
        mode_2.start(param)  # mode 2: parameter 24 clears bit 5, 25 sets it
        assert bus.last_control(0, 2) == control, param
    assert bus.starts(0, 2) == 4
    if stored_by == "the package":
        assert (channel.configuration.param, mode_2.configuration.param) == (16, 25)
    else:
        assert (channel.configuration, mode_2.configuration) == (None, None)


def test_start_is_refused_only_for_a_channel_the_library_refuses(bus):
    with pytest.raises(zelk.ChannelNotConfigured, match="starting channel 1 of board 0"):
        zelk.Channel(0, 1).start(5)
    with pytest.raises(zelk.BoardNotFound, match="board 2 was not found"):
        zelk.Channel(2, 0).start()
    assert bus.starts(0, 1) == 0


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
    assert board.step() == (None, None, None, None)  # the slots were emptied for the next step
    bus.advance_us(bus.gate_us(0x02))
    assert board.step() == (counts[0], None, None, None)
    assert (bus.starts(1, 1), bus.starts(1, 3)) == (0, 0)


def test_a_count_that_never_holds_still(bus):
    channel = zelk.Channel(0, 1)
    channel.configure(1, 1, 1.0)
    channel.start()
    bus.advance_us(bus.gate_us(0x01))
    bus.make_count_restless(0, 1)
    assert channel.ready
    with pytest.raises(zelk.NoStableCount, match="was ready, but its count changed"):
        channel.count
    assert channel.step() is None  # nothing delivered, and the channel started again
    assert bus.starts(0, 1) == 2


def test_channels_and_boards_compare_and_hash_by_their_indices(bus):
    assert zelk.Channel(0, 1) == zelk.Channel(0, 1) == zelk.Board(0).channel(1)
    assert zelk.Channel(0, 1) != zelk.Channel(1, 0)
    assert zelk.Board(1) == zelk.Board(1) != zelk.Board(0)
    assert zelk.Board(0) != zelk.Channel(0, 0)
    assert len({zelk.Channel(0, 1), zelk.Channel(0, 1), zelk.Channel(1, 1)}) == 2
    assert {zelk.Board(1): "b"}[zelk.Board(1)] == "b"
    assert list(zelk.Board(1)) == [zelk.Channel(1, channel) for channel in range(4)]
    assert repr(zelk.Channel(1, 3)) == "zelk.Channel(1, 3)"


def test_board_location_is_where_the_simulated_bus_put_the_board(bus):
    locations = [zelk.Board(board).location for board in range(2)]
    assert [location.io_base for location in locations] == [bus.io_base(0), bus.io_base(1)]
    assert locations[0][:2] != locations[1][:2]  # different bus or slot

    # Windows of a bus's own, listed first to last: board 0 is the one listed last.
    assert bus.load("board 0x1230\nboard 0x4560\nboard 0x0010\n") == 3
    assert [zelk.Board(board).location.io_base for board in range(3)] == [0x0010, 0x4560, 0x1230]


def test_a_location_shows_its_io_base_in_hexadecimal(bus):
    assert repr(zelk.Location(1, 0, 0xE000)) == "Location(bus=1, slot=0, io_base=0xe000)"
    assert repr(zelk.Location(3, 4, 0x10)) == "Location(bus=3, slot=4, io_base=0x0010)"
    location = zelk.Board(1).location
    assert str(location).endswith(f"io_base=0x{bus.io_base(1):04x})")
    assert location == (location.bus, location.slot, bus.io_base(1))  # still the plain tuple


def test_a_signal_handler_may_step_a_channel_inside_that_channels_own_step(bus):
    # What a handler that interrupts step() between the library's call and the reading of
    # its slot would see: the nested step uses a slot of its own, the outer one keeps its count.
    channel = zelk.Channel(0, 0)
    channel.configure(1, 1, 1.0)
    count = expected_count(bus, 0, 0, 10_000, 0x01)
    channel.step()
    bus.advance_us(bus.gate_us(0x01))
    out = channel._out
    channel._out = None  # as while the outer step runs
    assert channel.step() == count
    channel._out = out
    assert channel.step() is None

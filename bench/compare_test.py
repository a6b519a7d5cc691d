#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of compare.py's own logic over made-up figures: which operations miss the
instruction-ratio goal, and what of a callgrind profile counts as the measured code's own
instructions. Run by the bench stage."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def compared(operation, library, by_hand):
    return {"operation": operation, "compared": True, "library_instructions": library,
            "by_hand_instructions": by_hand}


def flat(_operation):
    return compare.INSTRUCTION_RATIO_LIMIT


class InstructionRatioVerdict(unittest.TestCase):
    def test_names_every_operation_above_the_bound_in_table_order(self):
        rows = [compared("start", 131, 100), compared("get_status", 129, 100),
                compared("configure_channel", 400, 100),
                {"operation": "get_count_unstable", "compared": False,
                 "library_instructions": 3000}]
        over = compare.instruction_ratios_over(rows, flat)
        self.assertEqual([operation for operation, _ in over], ["start", "configure_channel"])
        self.assertAlmostEqual(over[0][1], 1.31)

    def test_the_bound_itself_passes(self):
        self.assertEqual(compare.instruction_ratios_over([compared("isready", 13, 10)], flat), [])
        self.assertEqual(compare.instruction_ratios_over([compared("isready", 1301, 1000)], flat),
                         [("isready", 1.301)])

    def test_a_by_hand_side_that_counted_nothing_fails(self):
        over = compare.instruction_ratios_over([compared("start", 10, 0)])
        self.assertEqual(over, [("start", float("inf"))])

    def test_an_operation_of_checks_is_held_to_its_own_bound_and_every_other_to_the_limit(self):
        rows = [compared("start", 340, 100), compared("start", 360, 100),
                compared("auto_count_channel", 140, 100)]
        over = compare.instruction_ratios_over(rows)
        self.assertEqual([(operation, round(ratio, 2)) for operation, ratio in over],
                         [("start", 3.6), ("auto_count_channel", 1.4)])
        self.assertEqual(len(compare.instruction_faults(rows)), 2)


# A profile as callgrind writes it: the wrapper calls the library function, which inlines a
# header (fi=) and calls the SDK's port read; the read runs a helper of its own. Names are given
# once with their number, then by the number alone.
PROFILE = """\
# callgrind format
version: 1
positions: line
events: Ir
summary: 930

ob=(1) /build/bench/zelk_bench_instructions
fl=(1) /src/bench/operations.cpp
fn=(1) measured::library_get_status()
10 30
cfi=(2) /src/channel/channel_reading.cpp
cfn=(2) zelk_get_status
calls=10 5
11 900

fl=(2)
fn=(2)
5 100
fi=(3) /src/channel/register_access.h
+2 150
cfi=(4) /providers/null/sdk_operations.cpp
cfn=(3) PlxIoPortRead
calls=10 40
-1 650

fl=(4)
fn=(3)
40 400
cfl=(5) /providers/null/null_bus.cpp
cfn=(4) null_bus::device_open(unsigned int)
calls=10 7
+1 250

fl=(5)
fn=(4)
7 250
"""


class OwnInstructions(unittest.TestCase):
    def setUp(self):
        self.profile = compare.parse_callgrind(PROFILE.splitlines(keepends=True))

    def test_counts_what_the_library_runs_itself_inlined_code_included(self):
        self.assertEqual(self.profile.total, 30 + 100 + 150 + 400 + 250)
        self.assertEqual(self.profile.self_cost["zelk_get_status"], 250)
        self.assertEqual(compare.own_instructions(self.profile), 250)
        self.assertEqual(compare.instructions_per_call(self.profile, 10), 25)

    def test_leaves_out_the_sdk_call_whole_with_its_helpers(self):
        self.assertEqual(self.profile.call_cost[("zelk_get_status", "PlxIoPortRead")], 650)
        self.assertIn("null_bus::device_open(unsigned int)", self.profile.self_cost)

    def test_finds_no_allocator_where_none_ran(self):
        self.assertEqual(compare.allocators_called(self.profile), [])
        with_malloc = compare.parse_callgrind(
            PROFILE.splitlines(keepends=True) + ["\n", "fn=(9) malloc\n", "3 20\n"])
        self.assertEqual(compare.allocators_called(with_malloc), ["malloc"])


if __name__ == "__main__":
    unittest.main()

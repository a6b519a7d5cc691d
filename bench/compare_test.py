#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of compare.py's own logic over made-up figures: which operations break an instruction
bound, which sides did other work than the library, when a time is judged, and what of a
callgrind profile counts as the measured code's own instructions. Run by the bench stage."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def measured(operation, library, checked, bare=None):
    instructions = {"library": library, "checked": checked}
    if bare is not None:
        instructions["bare"] = bare
    return {"operation": operation, "instructions": instructions}


def broken_of(rows):
    return [(operation, side, round(value, 2))
            for operation, side, value, _ in compare.instruction_bounds_broken(rows)]


class InstructionBounds(unittest.TestCase):
    def test_names_every_operation_above_the_checked_bound_in_table_order(self):
        rows = [measured("start", 131, 100, 16), measured("get_status", 129, 100, 15),
                measured("configure_channel", 400, 100, 13),
                measured("get_status_refused", 5, 6)]
        self.assertEqual(broken_of(rows), [("start", "checked", 1.31),
                                           ("configure_channel", "checked", 4.0)])

    def test_the_bound_itself_passes(self):
        self.assertEqual(broken_of([measured("isready", 13, 10)]), [])
        self.assertEqual(broken_of([measured("isready", 1301, 1000)]),
                         [("isready", "checked", 1.3)])

    def test_a_checked_side_that_counted_nothing_fails(self):
        broken = compare.instruction_bounds_broken([measured("start", 10, 0)])
        self.assertEqual([(b[0], b[2]) for b in broken], [("start", float("inf"))])

    def test_the_bare_loop_bounds_a_ready_step_only(self):
        rows = [measured("configure_channel", 50, 60, 13),
                measured("auto_count_channel_waiting", 69, 72, 31),
                measured("auto_count_channel", 160, 150, 100),
                measured("auto_counts_board", 700, 650, 470)]
        self.assertEqual(broken_of(rows), [("auto_count_channel", "bare", 1.6)])

    def test_each_fault_names_the_side_and_its_bound(self):
        faults = compare.instruction_faults([measured("auto_counts_board", 1000, 700, 600)])
        self.assertEqual(len(faults), 2)
        self.assertIn("1.43 times the instructions of the checked version, above 1.30",
                      faults[0])
        self.assertIn("1.67 times the instructions of the bare version, above 1.50", faults[1])


def with_work(operation, **sides):
    work = {}
    for side, (sdk_calls, clock_reads, outcome) in sides.items():
        work[side] = {"sdk_calls": sdk_calls, "clock_reads": clock_reads, "outcome": outcome}
    return {"operation": operation, "work": work}


class SameWork(unittest.TestCase):
    def test_names_each_side_whose_sdk_calls_or_clock_reads_differ(self):
        row = with_work("auto_count_channel", library=(9, 1, "result 1"),
                        checked=(9, 0, "result 1"), bare=(8, 1, "-"))
        faults = compare.work_faults(row)
        self.assertEqual(len(faults), 2)
        self.assertIn("clock_reads 1 by the library, 0 by the checked version", faults[0])
        self.assertIn("sdk_calls 9 by the library, 8 by the bare version", faults[1])

    def test_the_checked_version_must_leave_what_the_library_left_and_the_bare_loop_need_not(
            self):
        same = with_work("get_status_refused", library=(0, 0, "result -1"),
                         checked=(0, 0, "result -1"))
        self.assertEqual(compare.work_faults(same), [])
        bare_differs = with_work("get_status", library=(1, 0, "result 0"),
                                 checked=(1, 0, "result 0"), bare=(1, 0, "result 7"))
        self.assertEqual(compare.work_faults(bare_differs), [])
        checked_differs = with_work("get_status_refused", library=(0, 0, "result -1"),
                                    checked=(0, 0, "result 0"))
        self.assertEqual(len(compare.work_faults(checked_differs)), 1)

    def test_reads_the_drivers_lines(self):
        work = compare.parse_work("sdk_calls 1.008 clock_reads 0\nresult 0 count -1\n")
        self.assertEqual(work, {"sdk_calls": 1.008, "clock_reads": 0.0,
                                "outcome": "result 0 count -1"})


class ReadyStepTimes(unittest.TestCase):
    def test_takes_the_ready_steps_against_the_bare_loop(self):
        rows = [{"operation": "get_status", "times": {"library": 12, "checked": 11, "bare": 9}},
                {"operation": "auto_count_channel",
                 "times": {"library": 66, "checked": 60, "bare": 60}},
                {"operation": "auto_counts_board",
                 "times": {"library": 240, "checked": 250, "bare": 300}}]
        self.assertEqual([(name, round(value, 2)) for name, value in
                          compare.ready_step_times(rows)],
                         [("auto_count_channel", 1.1), ("auto_counts_board", 0.8)])

    def test_judged_in_a_release_build_only(self):
        self.assertEqual(compare.time_goal_verdict([("auto_count_channel", 1.1)], True), "met")
        self.assertEqual(compare.time_goal_verdict([("auto_count_channel", 1.1),
                                                    ("auto_counts_board", 1.25)], True),
                         "missed")
        self.assertIn("not judged", compare.time_goal_verdict([("auto_count_channel", 3)],
                                                              False))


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

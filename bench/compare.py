#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares zelk's own cost with two hand-written versions of each operation.

The checked version (checked_by_hand.cpp) makes exactly the checks the library's contract
requires and keeps the same mends; the bare loop (bare_by_hand.cpp) makes the same SDK calls with
no check at all. Prints, per operation: the SDK calls it makes, the instructions per call of each
side and the library's ratio to each (callgrind), counting everything the call executes but the
null provider's SDK operations and the clock, which it calls; then the time per call of each side
and the ratios (Google Benchmark, fastest of ten interleaved repetitions), with the library's
extra time over the bare loop as a share of the bus time its SDK calls would take at about 1 us
each. Then the simulator's port accesses per second, when the simulator benchmark is built.

Instruction counts do not vary from run to run, so they are held to bounds: the library may
execute at most INSTRUCTION_RATIO_LIMIT times the checked version's instructions on every
operation, and at most READY_STEP_INSTRUCTION_LIMIT times the bare loop's on a ready automatic
step. Times vary with the machine and are only reported, the ready steps' against
READY_STEP_TIME_GOAL, and judged only in a Release build. Fails (exit 1) when an instruction
bound is broken, naming the operation; when the library allocates from the heap on any measured
path, or libzelk_core.a references an allocator; or when the sides of an operation did not make
the same SDK calls and clock reads.

    bench/compare.py [--build DIR] [--quick]

--quick runs every benchmark briefly, so that CI can check that all of it still builds and
runs; its times mean nothing. The instruction counts are the same as in a full run.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

SDK_AND_CLOCK = {
    "PlxPciDeviceFind", "PlxPciConfigRegisterRead", "PlxPciDeviceOpen", "PlxPciDeviceClose",
    "PlxIoPortRead", "PlxIoPortWrite", "GetTickCount",
}

# Entry points of the C and C++ allocators, as callgrind names them (demangled) and as nm lists
# them (mangled).
ALLOCATOR_FUNCTION = re.compile(
    r"^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|memalign|valloc|"
    r"strdup|strndup|operator new.*|operator delete.*|__cxa_allocate_exception|"
    r"_Znw.*|_Zna.*|_Zdl.*|_Zda.*)$")

AUTOMATIC_STEPS = ["auto_count_channel", "auto_count_channel_waiting",
                   "auto_count_channel_wait_over"]
# The automatic cycle's steps on ready channels: one channel, and a whole board.
READY_STEPS = ["auto_count_channel", "auto_counts_board"]
SIDES = ["library", "checked", "bare"]
# The library's instructions over the checked version's, on every operation: the bound CI holds.
INSTRUCTION_RATIO_LIMIT = 1.3
# The library's instructions over the bare loop's on a ready step, also held in CI.
READY_STEP_INSTRUCTION_LIMIT = 1.5
# The library's time over the bare loop's on a ready step, in a Release build: reported only.
READY_STEP_TIME_GOAL = 1.2
# Calls of each operation under callgrind: what an operation does once (a first call's setup)
# weighs 1/CALLS in the figure per call.
CALLS = 1000
# What one SDK call costs on a real bus, about a microsecond: the yardstick of the last column,
# the library's extra time as a share of the bus time of its SDK calls.
BUS_ACCESS_NS = 1000.0
STEP_INSTRUCTION_GOAL = 300
SIMULATOR_GOAL = 20e6


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kwargs).stdout


def build_type(build):
    """CMAKE_BUILD_TYPE of the build folder, or "" when it names none."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.rstrip("\n").split("=", 1)[1]
    return ""


def core_allocator_references(build):
    undefined = run(["nm", "--undefined-only", os.path.join(build, "src", "libzelk_core.a")])
    names = {line.split()[-1] for line in undefined.splitlines() if line.strip().startswith("U ")}
    return sorted(name for name in names if ALLOCATOR_FUNCTION.match(name))


def benchmark_times(build, quick):
    """The fastest repetition of every BM_ benchmark, with its per-iteration counters. The
    machine's other work only ever adds time, so the fastest repetition is the least disturbed.
    """
    with tempfile.NamedTemporaryFile(suffix=".json") as output:
        arguments = [os.path.join(build, "bench", "zelk_bench"), "--benchmark_out_format=json",
                     "--benchmark_out=" + output.name]
        if quick:
            arguments += ["--benchmark_min_time=0.001"]
        else:
            arguments += ["--benchmark_min_time=0.1", "--benchmark_repetitions=10",
                          "--benchmark_enable_random_interleaving=true"]
        run(arguments)
        report = json.load(open(output.name))
    fastest = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type", "iteration") != "iteration":
            continue
        assert entry["time_unit"] == "ns", entry
        name = entry["run_name"]
        if name not in fastest or entry["real_time"] < fastest[name]["real_time"]:
            fastest[name] = entry
    return fastest


class Profile:
    """What callgrind counted inside the measured wrapper: the instructions each function
    executed itself, and the instructions of each call of a function, inclusive of everything
    that call ran."""

    def __init__(self):
        self.total = 0
        self.self_cost = {}
        self.call_cost = {}  # (caller, callee) -> inclusive instructions

    def add_self(self, function, cost):
        self.self_cost[function] = self.self_cost.get(function, 0) + cost
        self.total += cost

    def add_call(self, caller, callee, cost):
        self.call_cost[(caller, callee)] = self.call_cost.get((caller, callee), 0) + cost


def parse_callgrind(lines):
    """A Profile from the lines of a callgrind output file (positions: line, events: Ir). The
    file names each function once as "fn=(id) name" and then by "(id)" alone; a cost line
    right after "calls=" is the inclusive cost of that call, every other one is the current
    function's own."""
    profile = Profile()
    names = {}
    function = callee = None
    call_follows = False

    def name_of(value):
        match = re.match(r"^\((\d+)\)(?: (.*))?$", value)
        if not match:
            return value
        if match.group(2) is not None:
            names[match.group(1)] = match.group(2)
        return names[match.group(1)]

    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("fn="):
            function = name_of(line[3:])
        elif line.startswith("cfn="):
            callee = name_of(line[4:])
        elif line.startswith("calls="):
            call_follows = True
        elif line[:1].isdigit() or line[:1] in ("+", "-", "*"):
            cost = int(line.split()[1])
            if call_follows:
                profile.add_call(function, callee, cost)
                call_follows = False
            else:
                profile.add_self(function, cost)
    return profile


def callgrind_profile(build, operation, side, calls):
    """The Profile of `calls` calls of one side of the operation, collected only inside the
    measured wrapper, and the SDK calls and clock reads it made per call. The dynamic linker
    binds every symbol at load (LD_BIND_NOW), so no first call's lookup is counted."""
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "callgrind.out")
        printed = run(["valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + output,
                       "--toggle-collect=measured::%s_%s()" % (side, operation),
                       os.path.join(build, "bench", "zelk_bench_instructions"), operation, side,
                       str(calls)], env=dict(os.environ, LD_BIND_NOW="1"))
        with open(output) as lines:
            return parse_callgrind(lines), parse_work(printed)


def parse_work(printed):
    """{"sdk_calls": n, "clock_reads": m, "outcome": text} from the driver's two lines,
    "sdk_calls N clock_reads M" and what the calls left."""
    counts, outcome = printed.splitlines()[:2]
    words = counts.split()
    work = {words[index]: float(words[index + 1]) for index in range(0, len(words) - 1, 2)}
    work["outcome"] = outcome
    return work


def own_instructions(profile):
    """The measured code's own instructions: all those collected, less the calling wrapper's
    and less every call into the SDK or the clock, whatever helpers those run. (The SDK and
    the clock do not call each other, so no call is taken away twice.)"""
    wrapper = sum(cost for function, cost in profile.self_cost.items()
                  if function.startswith("measured::"))
    outside = sum(cost for (caller, callee), cost in profile.call_cost.items()
                  if callee in SDK_AND_CLOCK and caller not in SDK_AND_CLOCK)
    return profile.total - wrapper - outside


def instructions_per_call(profile, calls):
    return own_instructions(profile) / calls


def allocators_called(profile):
    return sorted(function for function in profile.self_cost
                  if ALLOCATOR_FUNCTION.match(function))


def ratio(figures, against):
    """The library's figure over that of side `against`; None when the operation has no such
    side, infinite when that side measured nothing."""
    if against not in figures:
        return None
    return figures["library"] / figures[against] if figures[against] > 0 else float("inf")


def instruction_bounds_broken(rows):
    """(operation, compared side, ratio, bound) of every bound the library's instructions break,
    in table order: every operation against the checked version, a ready step also against the
    bare loop."""
    broken = []
    for row in rows:
        bounds = [("checked", INSTRUCTION_RATIO_LIMIT)]
        if row["operation"] in READY_STEPS:
            bounds.append(("bare", READY_STEP_INSTRUCTION_LIMIT))
        for side, bound in bounds:
            value = ratio(row["instructions"], side)
            if value is not None and value > bound:
                broken.append((row["operation"], side, value, bound))
    return broken


def instruction_faults(rows):
    return ["%s: the library executes %.2f times the instructions of the %s version, above %.2f"
            % (operation, value, side, bound)
            for operation, side, value, bound in instruction_bounds_broken(rows)]


def work_faults(row):
    """A fault for each side that did not make the library's SDK calls and clock reads, and
    for a checked version that did not leave what the library left (result and slots); the
    bare loop refuses nothing and answers no result of the library's kind."""
    work = row["work"]
    faults = ["%s: %s %g by the library, %g by the %s version" % (
                  row["operation"], counter, work["library"][counter], work[side][counter], side)
              for side in SIDES[1:] if side in work
              for counter in ["sdk_calls", "clock_reads"]
              if work[side][counter] != work["library"][counter]]
    if "checked" in work and work["checked"]["outcome"] != work["library"]["outcome"]:
        faults.append("%s: the library left \"%s\", the checked version \"%s\"" % (
            row["operation"], work["library"]["outcome"], work["checked"]["outcome"]))
    return faults


def ready_step_times(rows):
    """(operation, time ratio to the bare loop) of each ready step that was timed."""
    return [(row["operation"], ratio(row["times"], "bare")) for row in rows
            if row["operation"] in READY_STEPS and "bare" in row.get("times", {})]


def time_goal_verdict(step_ratios, release):
    """"met", "missed" or why it is not judged: a time is judged in a Release build only."""
    if not release:
        return "not judged: not a Release build"
    return "met" if all(value <= READY_STEP_TIME_GOAL for _, value in step_ratios) else "missed"


def measured_operations(build):
    listing = run([os.path.join(build, "bench", "zelk_bench_instructions"), "--list"])
    return [(line.split()[0], line.endswith(" bare")) for line in listing.splitlines()]


def simulator_rates(build, quick):
    """(benchmark, port accesses per second, error) of each simulator benchmark; None when the
    simulator benchmark is not built."""
    program = os.path.join(build, "bench", "zelk_bench_simulator")
    if not os.path.exists(program):
        return None
    arguments = [program, "--benchmark_format=json"]
    arguments += ["--benchmark_min_time=0.001"] if quick else ["--benchmark_min_time=0.5"]
    report = json.loads(run(arguments))
    return [(entry["name"], entry.get("port_accesses_per_second", 0.0),
             entry.get("error_message") if entry.get("error_occurred") else None)
            for entry in report["benchmarks"]]


def ratio_text(value):
    return "-" if value is None else "%.2f" % value


def figure_text(figures, side, form):
    return form % figures[side] if side in figures else "-"


def print_instructions(rows):
    print("%-30s %9s %9s %9s %9s %9s %9s" % (
        "instructions per call", "SDK calls", "library", "checked", "bare", "/checked", "/bare"))
    for row in rows:
        figures = row["instructions"]
        print("%-30s %9g %9s %9s %9s %9s %9s" % (
            row["operation"], row["work"]["library"]["sdk_calls"],
            figure_text(figures, "library", "%.0f"), figure_text(figures, "checked", "%.0f"),
            figure_text(figures, "bare", "%.0f"), ratio_text(ratio(figures, "checked")),
            ratio_text(ratio(figures, "bare"))))


def print_times(rows):
    print("%-30s %9s %9s %9s %9s %9s %9s" % (
        "time per call, ns", "library", "checked", "bare", "/checked", "/bare", "extra/bus"))
    for row in rows:
        times = row["times"]
        sdk_calls = row["work"]["library"]["sdk_calls"]
        bus_share = ("%8.2f%%" % (100 * (times["library"] - times["bare"]) /
                                  (sdk_calls * BUS_ACCESS_NS))
                     if sdk_calls and "bare" in times else "-")
        print("%-30s %9s %9s %9s %9s %9s %9s" % (
            row["operation"], figure_text(times, "library", "%.1f"),
            figure_text(times, "checked", "%.1f"), figure_text(times, "bare", "%.1f"),
            ratio_text(ratio(times, "checked")), ratio_text(ratio(times, "bare")), bus_share))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build folder")
    parser.add_argument("--quick", action="store_true", help="one short run, for CI")
    options = parser.parse_args()
    faults = []
    allocations = []

    referenced = core_allocator_references(options.build)
    if referenced:
        allocations.append("libzelk_core.a references " + ", ".join(referenced))

    times = benchmark_times(options.build, options.quick)
    rows = []
    for operation, has_bare in measured_operations(options.build):
        row = {"operation": operation, "instructions": {}, "work": {}, "times": {}}
        for side in SIDES if has_bare else SIDES[:2]:
            profile, work = callgrind_profile(options.build, operation, side, CALLS)
            row["instructions"][side] = instructions_per_call(profile, CALLS)
            row["work"][side] = work
            row["times"][side] = times["BM_%s_%s" % (side, operation)]["real_time"]
            if side == "library" and allocators_called(profile):
                allocations.append("%s allocates: %s" % (
                    operation, ", ".join(allocators_called(profile))))
        faults += work_faults(row)
        rows.append(row)

    release = build_type(options.build) == "Release"
    print("build: %s" % (build_type(options.build) or "no build type"))
    print()
    print_instructions(rows)
    print()
    print_times(rows)

    print()
    broken = instruction_bounds_broken(rows)
    print("instructions, library / checked <= %.1f on every operation: %s" % (
        INSTRUCTION_RATIO_LIMIT, "met" if not [b for b in broken if b[1] == "checked"] else
        "missed by " + ", ".join("%s %.2f" % (b[0], b[2]) for b in broken if b[1] == "checked")))
    print("instructions of a ready step, library / bare <= %.1f: %s (%s)" % (
        READY_STEP_INSTRUCTION_LIMIT,
        "met" if not [b for b in broken if b[1] == "bare"] else "missed",
        ", ".join("%s %.2f" % (row["operation"], ratio(row["instructions"], "bare"))
                  for row in rows if row["operation"] in READY_STEPS)))
    faults += instruction_faults(rows)
    step_times = ready_step_times(rows)
    print("time of a ready step, library / bare <= %.1f (reported, never failed): %s (%s)" % (
        READY_STEP_TIME_GOAL,
        "not judged: quick run" if options.quick else time_goal_verdict(step_times, release),
        ", ".join("%s %.2f" % item for item in step_times)))
    steps = {row["operation"]: row["instructions"]["library"] for row in rows
             if row["operation"] in AUTOMATIC_STEPS}
    print("instructions per automatic channel step <= %d: %s (%s)" % (
        STEP_INSTRUCTION_GOAL,
        "met" if max(steps.values()) <= STEP_INSTRUCTION_GOAL else "missed",
        ", ".join("%s %.0f" % item for item in steps.items())))
    print("heap allocations: %s" % (
        "none on any of the %d paths, and libzelk_core.a references no allocator" % len(rows)
        if not allocations else "see below"))
    faults += allocations

    rates = simulator_rates(options.build, options.quick)
    if rates is not None:
        print()
        print("%-48s %s" % ("simulator (libPlxApi)", "million port accesses per second"))
        for name, rate, error in rates:
            print("%-48s %6.1f" % (name, rate / 1e6))
            if error:
                faults.append("%s: %s" % (name, error))
        slowest = min(rates, key=lambda entry: entry[1])
        print("simulator >= %.0f million port accesses per second: %s (slowest %s, %.1f)" % (
            SIMULATOR_GOAL / 1e6, "met" if slowest[1] >= SIMULATOR_GOAL else "missed",
            slowest[0], slowest[1] / 1e6))

    if options.quick:
        print("(quick run: the times above mean nothing)")
    for fault in faults:
        print("FAULT: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

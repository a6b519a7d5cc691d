# SPDX-License-Identifier: MIT
"""The binding against the C library it wraps: the prototypes against the repository's header,
and the package's configuration rules against the library's own judgement."""

from __future__ import annotations

import ctypes
import itertools
import math
import re
from pathlib import Path

import zelk
from zelk import _native, _rules

REPOSITORY = Path(__file__).resolve().parents[2]

C_TYPES = {
    "int32_t": ctypes.c_int32,
    "float": ctypes.c_float,
    "int32_t *": ctypes.POINTER(ctypes.c_int32),
}


def declared_functions():
    header = (REPOSITORY / "include" / "zelk.h").read_text()
    declarations = re.findall(r"ZELK_API\s+(\w+)\s+ZELK_CALL\s+(\w+)\(([^)]*)\);", header)
    functions = {}
    for result, name, parameters in declarations:
        arguments = []
        for parameter in parameters.split(","):
            if parameter.strip() == "void":
                continue
            base, pointer = re.fullmatch(r"\s*(\w+)\s*(\*?)\s*\w+\s*", parameter).groups()
            arguments.append(C_TYPES[base + (" *" if pointer else "")])
        functions[name] = (C_TYPES[result], arguments)
    return functions


def test_every_function_of_the_header_is_declared_with_its_types():
    declared = declared_functions()
    assert sorted(declared) == sorted(_native.PROTOTYPES)
    library = _native.library().library
    for name, (result, arguments) in declared.items():
        function = getattr(library, name)
        assert function.restype is result, name
        assert list(function.argtypes) == arguments, name


MODES = [-1, 0, 1, 2, 3, 4, 5]
PARAMS = [-1, 0, 1, 16, 17, 23, 24, 25, 26]
VALUES = [math.nan, -math.inf, 0.0, 2.0**-127, 2.0**-126, 0.5, 1.0, 1.0000001, 99.0, 99.000001, 99.01, math.inf]
EXTRAS = [(0.0, 0.0), (math.nan, 0.0), (0.0, math.nan), (math.inf, -0.0)]


def test_the_package_names_a_broken_rule_exactly_when_the_library_refuses(bus):
    configure = _native.library().library.zelk_configure_channel
    disagreements = []
    for mode, param, value, (extra1, extra2) in itertools.product(MODES, PARAMS, VALUES, EXTRAS):
        stored = configure(0, 0, mode, param, value, extra1, extra2) == 1
        rule = _rules.broken_rule(mode, param, value, extra1, extra2)
        if stored != (rule is None):
            disagreements.append((mode, param, value, extra1, extra2, stored, rule))
    assert disagreements == []


def test_the_package_carries_the_librarys_version():
    header = (REPOSITORY / "include" / "zelk.h").read_text()
    parts = [re.search(rf"#define ZELK_VERSION_{part} (\d+)", header).group(1)
             for part in ("MAJOR", "MINOR", "PATCH")]
    project = (REPOSITORY / "python" / "pyproject.toml").read_text()
    assert zelk.__version__ == ".".join(parts)
    assert re.search(r'^version = "([^"]+)"', project, re.M).group(1) == zelk.__version__

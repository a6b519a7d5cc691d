# SPDX-License-Identifier: MIT
"""The rules of a channel's configuration, to say which one a refused configuration broke.

The library only answers whether it stored a configuration; these rules, tested in the
library's order, tell the caller why not, with the value given. The library stays the judge:
they are consulted only after it has refused, and by start() only to keep the package's copy
of a configuration as the library keeps it. What the package judges itself is the rounding of
a Python float to the library's 32-bit floats, as the zelk tool judges its decimals.
"""

from __future__ import annotations

import ctypes
import math
from typing import Optional

LOWEST_MODE = 1
HIGHEST_MODE = 4
MODE_2 = 2
MODE_2_PARAMS = (24, 25)
MODE_PARAM_LOW = 1
MODE_PARAM_HIGH = 16
MODE_2_VALUE_LOW = 2.0**-126  # the smallest normal single-precision float
MODE_2_VALUE_HIGH = 1.0
MODE_VALUE_LOW = 1.0
MODE_VALUE_HIGH = 99.0


def as_single(value: float) -> float:
    """The value as the library receives it: rounded to a 32-bit float."""
    return ctypes.c_float(value).value


LARGEST_SINGLE = 3.4028234663852886e38


def beyond_single(name: str, number: float) -> Optional[str]:
    """Why a finite number cannot be taken as a 32-bit float, or None: `zelk` takes a decimal
    that rounds to a finite 32-bit float as that float (3.4028235e38 is the largest), and
    refuses one that would round to infinity, which only inf itself means."""
    if math.isfinite(number) and math.isinf(as_single(number)):
        return (
            f"{name} {number!r} is beyond the range of a 32-bit float (largest"
            f" {LARGEST_SINGLE:.8g}); give inf for infinity"
        )
    return None


def mode_param_valid(mode: int, mode_param: int) -> bool:
    if mode < LOWEST_MODE or mode > HIGHEST_MODE:
        return False
    if mode == MODE_2:
        return mode_param in MODE_2_PARAMS
    return MODE_PARAM_LOW <= mode_param <= MODE_PARAM_HIGH


def param_rule(mode: int, mode_param: int) -> str:
    """The parameter rule of a valid mode, and the parameter that broke it."""
    if mode == MODE_2:
        return f"mode 2 admits parameter 24 or 25, not {mode_param}"
    return f"mode {mode} admits parameter {MODE_PARAM_LOW} to {MODE_PARAM_HIGH}, not {mode_param}"


def broken_rule(
    mode: int, mode_param: int, mode_value: float, extra_value_1: float, extra_value_2: float
) -> Optional[str]:
    """The first rule the configuration breaks, with the value given; None when it breaks none."""
    # The library lets mode 0 through its range test and refuses it at the parameter, which no
    # mode 0 admits; to a caller, mode 0 is a mode out of range.
    if mode < LOWEST_MODE or mode > HIGHEST_MODE:
        return f"mode {mode} does not exist: the modes are 1, 2, 3 and 4"
    if not mode_param_valid(mode, mode_param):
        return param_rule(mode, mode_param)
    value = as_single(mode_value)
    if mode == MODE_2:
        low, high, bounds = MODE_2_VALUE_LOW, MODE_2_VALUE_HIGH, "2**-126 (1.1754944e-38) to 1.0"
    else:
        low, high, bounds = MODE_VALUE_LOW, MODE_VALUE_HIGH, "1.0 to 99.0"
    if not low <= value <= high:  # a NaN fails every ordered test
        return f"mode {mode} admits a value from {bounds}, not {mode_value!r}"
    for name, extra in (("extra1", extra_value_1), ("extra2", extra_value_2)):
        if math.isnan(as_single(extra)):
            return f"{name} must be a number, not NaN"
    return None

"""The rules of a channel's configuration, to name the one a refused configuration broke.

The library only answers whether it stored a configuration; these rules, tested in the same
order and with the same texts as the library's own rule header, tell the caller why not. The
library stays the judge: they are consulted only after it has refused.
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

RULE_TEXTS = {
    "mode_out_of_range": "mode must be 1, 2, 3 or 4",
    "mode_param_not_admitted": "mode 2 admits parameter 24 or 25; modes 1, 3 and 4 admit 1 to 16",
    "mode_value_below_range": "mode 2 admits a value from 1.1754944e-38 to 1.0; modes 1, 3 and 4"
    " from 1.0 to 99.0 (bounds inclusive, NaN refused)",
    "mode_value_above_range": "mode 2 admits a value from 1.1754944e-38 to 1.0; modes 1, 3 and 4"
    " from 1.0 to 99.0 (bounds inclusive, NaN refused)",
    "extra_value_1_nan": "extra value 1 must not be NaN",
    "extra_value_2_nan": "extra value 2 must not be NaN",
}


def as_single(value: float) -> float:
    """The value as the library receives it: rounded to a 32-bit float."""
    return ctypes.c_float(value).value


def mode_param_valid(mode: int, mode_param: int) -> bool:
    if mode < LOWEST_MODE or mode > HIGHEST_MODE:
        return False
    if mode == MODE_2:
        return mode_param in MODE_2_PARAMS
    return MODE_PARAM_LOW <= mode_param <= MODE_PARAM_HIGH


def broken_rule(
    mode: int, mode_param: int, mode_value: float, extra_value_1: float, extra_value_2: float
) -> Optional[str]:
    """The name of the first rule the configuration breaks, or None when it breaks none."""
    if mode < 0 or mode > HIGHEST_MODE:
        return "mode_out_of_range"
    # Mode 0 passes the range test above and fails here: no mode admits a parameter for it.
    if not mode_param_valid(mode, mode_param):
        return "mode_param_not_admitted"
    value = as_single(mode_value)
    low, high = (
        (MODE_2_VALUE_LOW, MODE_2_VALUE_HIGH) if mode == MODE_2 else (MODE_VALUE_LOW, MODE_VALUE_HIGH)
    )
    if not value >= low:  # a NaN fails every ordered test
        return "mode_value_below_range"
    if value > high:
        return "mode_value_above_range"
    if math.isnan(as_single(extra_value_1)):
        return "extra_value_1_nan"
    if math.isnan(as_single(extra_value_2)):
        return "extra_value_2_nan"
    return None

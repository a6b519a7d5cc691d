"""Shared fixtures: the simulated bus behind the library, reached through the simulator's own
control functions in the same process."""

from __future__ import annotations

import zelk


def pytest_report_header() -> str:
    return f"zelk package {zelk.__file__}, library {zelk.library_path}"

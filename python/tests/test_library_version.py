# SPDX-License-Identifier: MIT
"""The library's version as the package reports it, and the warning when the library that the
package loaded is of another version than the package."""

from __future__ import annotations

import re
import warnings
from pathlib import Path

import pytest

import zelk
from zelk import _native, _version

REPOSITORY = Path(__file__).resolve().parents[2]


def project_version() -> str:
    cmake = (REPOSITORY / "CMakeLists.txt").read_text()
    return re.search(r"^project\(zelk VERSION ([0-9]+\.[0-9]+\.[0-9]+)", cmake, re.M).group(1)


def test_the_library_answers_the_version_of_the_project_it_was_built_from():
    major, minor, patch = (int(part) for part in project_version().split("."))
    assert _native.library().library.zelk_version() == major * 10000 + minor * 100 + patch
    assert zelk.library_version() == project_version() == zelk.__version__


@pytest.mark.parametrize(
    "number, text",
    [(10000, "1.0.0"), (10203, "1.2.3"), (20100, "2.1.0"), (991299, "99.12.99"), (1000001, "100.0.1")],
)
def test_a_version_number_is_written_as_its_three_parts(number, text):
    assert _version.version_text(number) == text


class LibraryOfVersion:
    """A stand-in for a loaded library that answers zelk_version only."""

    def __init__(self, number: int) -> None:
        self.zelk_version = lambda: number


def other_version(monkeypatch, package: str, library_number: int) -> list:
    """The warnings of the package (at version `package`) loading a library that answers
    `library_number`, through the package's own first load."""
    monkeypatch.setattr(_version, "__version__", package)
    monkeypatch.setattr(_native, "_loaded", None)
    loaded = _native.Loaded(LibraryOfVersion(library_number), "/elsewhere/libzelk.so.1", "test")
    monkeypatch.setattr(_native, "search_and_load", lambda *arguments: loaded)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert _native.library() is loaded
    return [str(warning.message) for warning in caught if warning.category is RuntimeWarning]


@pytest.mark.parametrize(
    "package, library_number, warned",
    [("1.0.0", 10000, False), ("1.0.0", 10001, True), ("1.2.0", 10100, True), ("2.0.0", 10000, True)],
)
def test_loading_a_library_of_another_version_warns_once_naming_both(monkeypatch, package, library_number, warned):
    messages = other_version(monkeypatch, package, library_number)
    if not warned:
        assert messages == []
        return
    library = _version.version_text(library_number)
    assert messages == [
        f"the zelk package {package} loaded /elsewhere/libzelk.so.1, which is zelk {library}: the"
        " package expects the library of its own version; install the matching one, or set"
        " ZELK_LIBRARY to its path"
    ]
    # Loaded once, warned once: later calls use the library already loaded.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _native.library()
    assert caught == []


class LibraryWithout:
    """A stand-in for a loaded library that has every function of the package but some."""

    def __init__(self, lacking) -> None:
        for name in _native.PROTOTYPES:
            if name not in lacking:
                setattr(self, name, type("Function", (), {})())


@pytest.mark.parametrize(
    "lacking, reason",
    [
        (["zelk_version"], "a zelk library older than this package: it lacks zelk_version;"),
        (
            ["zelk_board_location", "zelk_version"],
            "a zelk library older than this package: it lacks zelk_board_location, zelk_version;",
        ),
        (["zelk_start", "zelk_version"], "not a zelk library: it lacks zelk_start, zelk_version"),
    ],
)
def test_a_library_without_zelk_version_is_passed_over_as_an_older_one(tmp_path, lacking, reason):
    older = tmp_path / "libzelk.so.1"
    older.write_bytes(b"")
    system = _native.System("linux", 64, "x86_64-linux-gnu")
    loaded, failures = _native.load_from(
        [_native.Candidate(str(older), "beside the package")], system, lambda path: LibraryWithout(lacking)
    )
    assert loaded is None
    assert len(failures) == 1 and failures[0].startswith(f"{older} (beside the package): {reason}")

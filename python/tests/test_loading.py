"""Where the package loads the library from: ZELK_LIBRARY alone when set, else beside the
package, else the system loader's search; and a failure that names every place tried.

Each case imports a copy of the package in a fresh interpreter, since a process loads the
library once."""

from __future__ import annotations

import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zelk

BOARDS = 3  # not the simulator's default, so a count of 3 shows the simulated bus was reached
REPORT = "import zelk; print(zelk.library_path); print(zelk.boards())"


@pytest.fixture
def library_file() -> Path:
    if not os.path.isabs(zelk.library_path):
        pytest.skip("the tests were started without ZELK_LIBRARY naming the library's path")
    return Path(zelk.library_path).resolve()


@pytest.fixture
def package_copy(tmp_path: Path) -> Path:
    """A copy of the package with nothing beside it; answers the folder to put on sys.path."""
    shutil.copytree(
        Path(zelk.__file__).parent, tmp_path / "zelk", ignore=shutil.ignore_patterns("__pycache__")
    )
    return tmp_path


def after_the_launcher(folder: Path) -> str:
    """A loader path with `folder` after the one the tests run under: zelk-sim puts the
    simulator's folder first, ahead of the provider of real boards beside the library."""
    return os.pathsep.join(filter(None, [os.environ.get("LD_LIBRARY_PATH"), str(folder)]))


def run_python(search_path: Path, **environment: str) -> subprocess.CompletedProcess:
    env = {
        name: value
        for name, value in os.environ.items()
        if name not in ("ZELK_LIBRARY", "LD_LIBRARY_PATH", "ZELK_SIM_CONFIG")
    }
    env.update(PYTHONPATH=str(search_path), ZELK_SIM_BOARDS=str(BOARDS), **environment)
    return subprocess.run(
        [sys.executable, "-c", REPORT],
        cwd=search_path,
        env=env,
        capture_output=True,
        text=True,
        check=False,
    )


def test_a_set_variable_is_the_only_place_tried(package_copy, library_file, tmp_path):
    shutil.copy(library_file, package_copy / "zelk" / library_file.name)
    missing = tmp_path / "elsewhere" / "libzelk.so.1"
    result = run_python(
        package_copy, ZELK_LIBRARY=str(missing), LD_LIBRARY_PATH=str(library_file.parent)
    )
    assert result.returncode != 0
    assert "LibraryNotFound" in result.stderr
    assert f"{missing} (ZELK_LIBRARY): no such file" in result.stderr
    assert "beside the package" not in result.stderr


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="Linux library names")
def test_beside_the_package_comes_before_the_system_search(package_copy, library_file):
    beside = package_copy / "zelk" / "libzelk.so.1"
    shutil.copy(library_file, beside)
    result = run_python(package_copy, LD_LIBRARY_PATH=after_the_launcher(library_file.parent))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [str(beside), str(BOARDS)]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="Linux library names")
def test_the_system_search_comes_last(package_copy, library_file):
    result = run_python(package_copy, LD_LIBRARY_PATH=after_the_launcher(library_file.parent))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["libzelk.so.1", str(BOARDS)]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="Linux library names")
@pytest.mark.skipif(
    ctypes.util.find_library("zelk") is not None, reason="a zelk library is installed system-wide"
)
def test_a_failure_names_every_place_tried(package_copy):
    result = run_python(package_copy)
    assert result.returncode != 0
    beside = package_copy / "zelk"
    for place in (
        f"{beside / 'libzelk.so.1'} (beside the package): no such file",
        f"{beside / 'libzelk.so'} (beside the package): no such file",
        "libzelk.so.1 (system loader search): ",
        "libzelk.so (system loader search): ",
        "Set ZELK_LIBRARY",
    ):
        assert place in result.stderr

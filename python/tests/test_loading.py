# SPDX-License-Identifier: MIT
"""Where the package finds the library, and what it says when it cannot.

The search itself over fakes of the loader (any system's, Windows' too); then real loads,
each in a fresh interpreter (a process loads the library once) over a copy of the package laid
out as it would be installed."""

from __future__ import annotations

import contextlib
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zelk
from zelk import _native

LINUX = _native.System("linux", 64, "x86_64-linux-gnu")
WINDOWS_64 = _native.System("win32", 64, "")
WINDOWS_32 = _native.System("win32", 32, "")
REPORT = "import zelk; print(zelk.library_path()); print(zelk.boards())"
BOARDS = 3  # not the simulator's default, so a count of 3 shows the simulated bus was reached


def no_library(name: str) -> None:
    return None


def test_the_search_order_of_an_installed_package():
    found = _native.candidates(
        {},
        Path("/opt/z/lib/python3.11/site-packages/zelk"),
        LINUX,
        [Path("/venv")],
        Path("/home/me/zelk"),
        find_library=lambda name: "libzelk.so.1",
    )
    assert [(candidate.path, candidate.place) for candidate in found] == [
        ("/opt/z/lib/python3.11/site-packages/zelk/libzelk.so.1", "beside the package"),
        ("/opt/z/lib/python3.11/site-packages/zelk/libzelk.so", "beside the package"),
        ("/opt/z/lib/libzelk.so.1", "the prefix the package is installed in, /opt/z"),
        ("/opt/z/lib/x86_64-linux-gnu/libzelk.so.1", "the prefix the package is installed in, /opt/z"),
        ("/opt/z/lib64/libzelk.so.1", "the prefix the package is installed in, /opt/z"),
        ("libzelk.so.1", "ctypes.util.find_library"),
        ("/venv/lib/libzelk.so.1", "the installed prefix /venv"),
        ("/venv/lib/x86_64-linux-gnu/libzelk.so.1", "the installed prefix /venv"),
        ("/venv/lib64/libzelk.so.1", "the installed prefix /venv"),
        ("/home/me/zelk/build/src/libzelk.so.1", "the build folder of the checkout the package was installed from"),
    ]
    assert [candidate.by_name for candidate in found if candidate.path == "libzelk.so.1"] == [True]


def test_the_search_order_of_a_checkout_on_windows():
    found = _native.candidates(
        {}, Path(r"C:/src/zelk/python/zelk"), WINDOWS_64, [Path("C:/Python311")], None, no_library
    )
    places = [(Path(candidate.path).as_posix(), candidate.place) for candidate in found]
    assert places[0] == ("C:/src/zelk/python/zelk/zelk.dll", "beside the package")
    assert ("C:/Python311/bin/zelk.dll", f"the installed prefix {Path('C:/Python311')}") in places
    assert not any(place == "the system loader's search" for _, place in places)
    # Only a checkout (include/zelk.h beside python/) counts as one; this path has none.
    assert not any("build" in path for path, _ in places)


def test_a_set_variable_is_the_only_candidate_and_is_made_absolute(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    found = _native.candidates(
        {"ZELK_LIBRARY": "lib/libzelk.so.1"}, tmp_path / "zelk", LINUX, [Path("/usr")], None, no_library
    )
    assert found == [_native.Candidate(str(tmp_path / "lib" / "libzelk.so.1"), "ZELK_LIBRARY")]


class FakeLibrary:
    def __init__(self, exports):
        for name in exports:
            setattr(self, name, type("Function", (), {})())


def existing(tmp_path: Path, name: str) -> str:
    path = tmp_path / name
    path.write_bytes(b"")
    return str(path)


@pytest.mark.parametrize(
    "exports, reason",
    [
        ([], "not a zelk library: it lacks zelk_available_boards, zelk_configure_channel"),
        ([name for name in _native.PROTOTYPES if name != "zelk_board_location"], "a zelk library older than this package: it lacks zelk_board_location; build or install the current library"),
    ],
)
def test_a_library_without_the_exports_is_passed_over_with_what_it_lacks(tmp_path, exports, reason):
    wrong = existing(tmp_path, "libzelk.so.1")
    right = _native.Candidate("libzelk.so", "the system loader's search", by_name=True)
    opened = {wrong: FakeLibrary(exports), "libzelk.so": FakeLibrary(_native.PROTOTYPES)}
    loaded, failures = _native.load_from(
        [_native.Candidate(wrong, "beside the package"), right], LINUX, opened.__getitem__
    )
    assert loaded is not None and loaded.path == "libzelk.so"
    assert len(failures) == 1 and failures[0].startswith(f"{wrong} (beside the package): {reason}")


def windows_error(code: int) -> OSError:
    error = OSError(f"[WinError {code}] Windows' own words")
    error.winerror = code  # what ctypes sets on Windows
    return error


def failing_with(error: OSError):
    def opener(path: str):
        raise error

    return opener


def test_windows_names_the_missing_bridge_sdk_instead_of_module_not_found(tmp_path):
    dll = existing(tmp_path, "zelk.dll")
    found = [_native.Candidate(dll, "ZELK_LIBRARY")]
    loaded, failures = _native.load_from(found, WINDOWS_64, failing_with(windows_error(126)))
    assert loaded is None
    assert f"it needs PlxApi.dll (the bridge SDK), which Windows did not find: not beside it ({tmp_path / 'PlxApi.dll'})" in failures[0]
    assert "put PlxApi.dll (the bridge maker's SDK, or the simulator's) beside zelk.dll" in failures[0]
    message = _native.failure_message(found, failures, WINDOWS_64)
    assert message.startswith("zelk cannot load the library that ZELK_LIBRARY names: ")


@pytest.mark.parametrize(
    "code, beside, words",
    [
        (126, True, "PlxApi.dll is beside it, so a DLL that PlxApi.dll itself needs is missing"),
        (193, False, "the DLL is not built for this 64-bit Python; use the 64-bit zelk.dll and PlxApi.dll"),
        (5, False, "[WinError 5] Windows' own words"),
    ],
)
def test_other_windows_load_failures(tmp_path, code, beside, words):
    dll = existing(tmp_path, "zelk.dll")
    if beside:
        existing(tmp_path, "PlxApi.dll")
    assert words in _native.windows_load_failure(dll, windows_error(code), WINDOWS_64)


def test_32_bit_windows_calls_the_functions_as_stdcall(monkeypatch):
    class WinDLL(ctypes.CDLL):
        pass

    monkeypatch.setattr(ctypes, "WinDLL", WinDLL, raising=False)
    assert _native.opener_for(WINDOWS_32) is WinDLL
    assert _native.opener_for(WINDOWS_64) is ctypes.CDLL
    assert _native.opener_for(LINUX) is ctypes.CDLL


posix_owners = pytest.mark.skipif(not hasattr(os, "geteuid"), reason="POSIX owners and modes")
ME = os.geteuid() if hasattr(os, "geteuid") else 0
OTHER = 4242  # a uid nobody here has


def accounts_with(members):
    """This process's user, with every group holding `members` (None: a group nobody lists)."""
    names = {ME: "me", OTHER: "alice"}
    return _native.Accounts(ME, lambda gid: members, lambda uid: names.get(uid, str(uid)))


@posix_owners
@pytest.mark.parametrize(
    "part, mode, members, refused",
    [
        ("folder", 0o755, frozenset({ME, OTHER}), None),
        ("folder", 0o757, frozenset({ME}), "{part} is writable by every user"),
        ("folder", 0o1777, frozenset({ME, OTHER}), None),  # sticky, as /tmp
        ("folder", 0o775, frozenset({ME}), None),  # the user's own group
        ("folder", 0o775, frozenset(), None),  # a group with nobody in it
        ("folder", 0o775, frozenset({ME, OTHER}), "{part} is writable by the group {group}, which has members other than me: alice"),
        ("folder", 0o775, frozenset({OTHER, -1}), "{part} is writable by the group {group}, which has members other than me: alice, a member the user database does not know"),
        ("folder", 0o775, None, "{part} is writable by the group {group}, which this system does not list"),
        ("file", 0o664, frozenset({ME, OTHER}), "{part} is writable by the group {group}, which has members other than me: alice"),
        # The sticky bit protects a folder's entries; on the file itself it protects nothing.
        ("file", 0o1666, frozenset({ME}), "{part} is writable by every user"),
    ],
)
def test_a_library_that_someone_else_could_replace_is_refused(tmp_path, part, mode, members, refused):
    library = tmp_path / "folder" / "libzelk.so.1"
    library.parent.mkdir()
    library.write_bytes(b"")
    changed = library if part == "file" else library.parent
    changed.chmod(mode)
    group = _native.group_name(changed.stat().st_gid)
    reason = _native.untrusted_reason(library, accounts_with(members))
    expected = None if refused is None else refused.format(part=changed, group=group)
    assert reason == expected


@posix_owners
def test_a_link_is_judged_by_where_it_leads_too(tmp_path):
    (tmp_path / "open").mkdir()
    target = tmp_path / "open" / "libzelk.so.1"
    target.write_bytes(b"")
    (tmp_path / "safe").mkdir()
    link = tmp_path / "safe" / "libzelk.so.1"
    link.symlink_to(target)
    accounts = accounts_with(frozenset({ME}))
    assert _native.untrusted_reason(link, accounts) is None
    (tmp_path / "open").chmod(0o777)
    assert _native.untrusted_reason(link, accounts) == f"{tmp_path / 'open'} is writable by every user"


@posix_owners
def test_a_refused_file_is_named_with_why_and_never_opened_also_from_the_loader_path(tmp_path):
    folder = tmp_path / "shared"
    folder.mkdir()
    library = folder / "libzelk.so.1"
    library.write_bytes(b"")
    folder.chmod(0o777)
    opened = []

    def opener(path):
        opened.append(path)
        raise AssertionError("a refused file was opened")

    reason = f"not loaded, {folder} is writable by every user"
    found = [
        _native.Candidate(str(library), "ZELK_LIBRARY"),
        _native.Candidate("libzelk.so.1", "the system loader's search", by_name=True),
    ]
    loaded, failures = _native.load_from(found, LINUX, opener, {"LD_LIBRARY_PATH": f"/nonexistent:{folder}"})
    assert loaded is None and opened == []
    assert failures == [f"{library} (ZELK_LIBRARY): {reason}", f"libzelk.so.1 (the system loader's search): {reason}"]


@pytest.mark.parametrize(
    "search, found",
    [("", None), ("/nonexistent:{good}", "{good}"), ("{good}:{other}", "{good}"), (":{other}", "{here}")],
)
def test_the_loader_path_file_is_the_first_folder_that_holds_the_name(tmp_path, monkeypatch, search, found):
    folders = {name: tmp_path / name for name in ("good", "other", "here")}
    for folder in folders.values():
        folder.mkdir()
        (folder / "libzelk.so.1").write_bytes(b"")
    monkeypatch.chdir(folders["here"])
    environ = {"LD_LIBRARY_PATH": search.format(**folders)} if search else {}
    expected = None if found is None else Path(found.format(**folders)) / "libzelk.so.1"
    assert _native.loader_search_file("libzelk.so.1", environ) == expected


# ---- real loads, each in a fresh interpreter --------------------------------------------


@pytest.fixture
def library_file() -> Path:
    return Path(zelk.library_path()).resolve()


def install_package(folder: Path) -> Path:
    """A copy of the package in `folder`; answers the folder to put on sys.path."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copytree(
        Path(zelk.__file__).parent,
        folder / "zelk",
        ignore=shutil.ignore_patterns("__pycache__", "_checkout.py", "*.so*", "*.dll"),
    )
    return folder


def run_python(search_path: Path, code: str = REPORT, cwd: Path | None = None, **environment: str):
    env = {
        name: value
        for name, value in os.environ.items()
        if name not in ("ZELK_LIBRARY", "LD_LIBRARY_PATH", "ZELK_SIM_CONFIG", "PYTHONPATH")
    }
    env.update(PYTHONPATH=str(search_path), ZELK_SIM_BOARDS=str(BOARDS), **environment)
    return subprocess.run(
        [sys.executable, "-c", code],
        cwd=cwd or search_path,
        env=env,
        capture_output=True,
        text=True,
        check=False,
        timeout=60,
    )


def loaded_from(result) -> list:
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="Linux library names")
nothing_installed = pytest.mark.skipif(
    ctypes.util.find_library("zelk") is not None
    or any((Path(prefix) / "lib" / "libzelk.so.1").exists() for prefix in (sys.prefix, sys.base_prefix, "/usr/local")),
    reason="a zelk library is installed where every search finds it",
)


@linux_only
@nothing_installed
def test_with_no_library_anywhere_import_and_help_work_and_the_first_call_says_what_to_do(tmp_path):
    site = install_package(tmp_path / "site")
    code = (
        "import zelk, pydoc\n"
        "print(pydoc.render_doc(zelk).count('Finding the library'))\n"
        "try:\n    zelk.boards()\n"
        "except zelk.LibraryNotFound as error:\n    print(error)\n"
    )
    result = run_python(site, code)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "1"
    assert lines[1] == "zelk cannot find its library, libzelk.so.1. Tried, in this order:"
    assert f"  1. {site / 'zelk' / 'libzelk.so.1'} (beside the package): no such file" in lines
    assert any(line.startswith("  ") and "libzelk.so.1 (the system loader's search): " in line for line in lines)
    assert lines[-1].startswith("Fix: build it (cmake -S . -B build && cmake --build build in the source tree) and set ZELK_LIBRARY")


@linux_only
def test_beside_the_package_comes_before_the_system_search(tmp_path, library_file):
    site = install_package(tmp_path / "site")
    beside = site / "zelk" / "libzelk.so.1"
    shutil.copy(library_file, beside)
    assert loaded_from(run_python(site, LD_LIBRARY_PATH=str(library_file.parent))) == [str(beside), str(BOARDS)]


@linux_only
@nothing_installed
def test_the_system_search_finds_the_library_on_the_loader_path(tmp_path, library_file):
    site = install_package(tmp_path / "site")
    result = run_python(site, LD_LIBRARY_PATH=str(library_file.parent))
    assert loaded_from(result)[1] == str(BOARDS)
    assert loaded_from(result)[0] in ("libzelk.so.1", str(library_file))


@linux_only
def test_the_prefix_the_package_is_installed_in(tmp_path, library_file):
    prefix = tmp_path / "prefix"
    site = install_package(prefix / "lib" / "python3" / "dist-packages")
    shutil.copy(library_file, prefix / "lib" / "libzelk.so.1")
    assert loaded_from(run_python(site)) == [str(prefix / "lib" / "libzelk.so.1"), str(BOARDS)]


def lay_out_checkout(root: Path, library_file: Path) -> Path:
    (root / "include").mkdir(parents=True)
    (root / "include" / "zelk.h").write_text("/* the public header */\n")
    (root / "build" / "src").mkdir(parents=True)
    shutil.copy(library_file, root / "build" / "src" / "libzelk.so.1")
    return root / "build" / "src" / "libzelk.so.1"


@linux_only
@nothing_installed
def test_the_build_folder_of_the_checkout_the_package_runs_from(tmp_path, library_file):
    built = lay_out_checkout(tmp_path / "checkout", library_file)
    site = install_package(tmp_path / "checkout" / "python")
    assert loaded_from(run_python(site)) == [str(built), str(BOARDS)]


@linux_only
@nothing_installed
def test_the_build_folder_of_the_checkout_the_package_was_installed_from(tmp_path, library_file):
    built = lay_out_checkout(tmp_path / "checkout", library_file)
    site = install_package(tmp_path / "venv" / "lib" / "python3.11" / "site-packages")
    (site / "zelk" / "_checkout.py").write_text(f"CHECKOUT = {str(tmp_path / 'checkout')!r}\n")
    assert loaded_from(run_python(site)) == [str(built), str(BOARDS)]


@linux_only
def test_a_relative_variable_names_a_file_of_the_current_folder(tmp_path, library_file):
    site = install_package(tmp_path / "site")
    (tmp_path / "here").mkdir()
    shutil.copy(library_file, tmp_path / "here" / "libzelk.so.1")
    result = run_python(site, cwd=tmp_path / "here", ZELK_LIBRARY="libzelk.so.1")
    assert loaded_from(result) == [str(tmp_path / "here" / "libzelk.so.1"), str(BOARDS)]
    # Not found there, it is not looked up on the loader's path instead.
    result = run_python(
        site, cwd=tmp_path, ZELK_LIBRARY="libzelk.so.1", LD_LIBRARY_PATH=str(library_file.parent)
    )
    assert result.returncode != 0
    assert (
        f"zelk.LibraryNotFound: zelk cannot load the library that ZELK_LIBRARY names: {tmp_path / 'libzelk.so.1'}"
        " (ZELK_LIBRARY): no such file\nFix: set ZELK_LIBRARY to the full path of libzelk.so.1"
    ) in result.stderr


@linux_only
def test_a_variable_naming_another_file_says_what_is_wrong_with_it(tmp_path, simulated_bus):
    site = install_package(tmp_path / "site")
    text = tmp_path / "notes.txt"
    text.write_text("not a library\n" * 100)
    result = run_python(site, ZELK_LIBRARY=str(text))
    assert "zelk.LibraryNotFound: zelk cannot load the library that ZELK_LIBRARY names" in result.stderr
    assert f"{text} (ZELK_LIBRARY): {text}: invalid ELF header" in result.stderr
    result = run_python(site, ZELK_LIBRARY=simulated_bus.library_file())
    assert "not a zelk library: it lacks zelk_available_boards" in result.stderr
    assert "AttributeError" not in result.stderr


@pytest.mark.parametrize("record, recorded", [(None, True), ("0", False)])
def test_the_build_records_the_checkout_unless_told_not_to(tmp_path, record, recorded):
    source = Path(__file__).resolve().parents[1]
    if not (source / "setup.py").is_file():
        pytest.skip("the tests run without the package's source beside them")
    # A checkout whose package is copied into its build folder before it is built, as the
    # test stage does: the build looks up from there for the tree.
    checkout = tmp_path / "checkout"
    (checkout / "include").mkdir(parents=True)
    (checkout / "include" / "zelk.h").write_text("/* the public header */\n")
    ignore = shutil.ignore_patterns("__pycache__", "*.egg-info", "build", "tests", "bench")
    shutil.copytree(source, checkout / "python", ignore=ignore)
    shutil.copytree(source, checkout / "build" / "source", ignore=ignore)
    env = {name: value for name, value in os.environ.items() if name != "ZELK_RECORD_CHECKOUT"}
    if record is not None:
        env["ZELK_RECORD_CHECKOUT"] = record
    subprocess.run(
        [sys.executable, "setup.py", "-q", "build_py", "--build-lib", str(tmp_path / "lib")],
        cwd=checkout / "build" / "source", env=env, check=True, capture_output=True, timeout=120,
    )
    written = tmp_path / "lib" / "zelk" / "_checkout.py"
    assert written.exists() == recorded
    if recorded:
        assert f"CHECKOUT = {str(checkout)!r}" in written.read_text()


@contextlib.contextmanager
def group_with_another_member(primary: bool):
    """A new group and a new user in it (as their own group, or as a listed member): real
    accounts, made and removed with Debian's tools."""
    group, user = f"zelkg{os.getpid() % 100000}", f"zelku{os.getpid() % 100000}"
    subprocess.run(["groupadd", group], check=True, capture_output=True)
    try:
        membership = ["-g", group] if primary else ["-N", "-G", group]
        subprocess.run(
            ["useradd", "-M", "-s", "/usr/sbin/nologin", *membership, user], check=True, capture_output=True
        )
        try:
            yield group, user
        finally:
            subprocess.run(["userdel", user], check=True, capture_output=True)
    finally:
        subprocess.run(["groupdel", group], check=True, capture_output=True)


as_root_with_account_tools = pytest.mark.skipif(
    not hasattr(os, "geteuid") or os.geteuid() != 0 or shutil.which("useradd") is None,
    reason="making a group and a second user needs root and useradd",
)


@linux_only
@as_root_with_account_tools
@pytest.mark.parametrize("primary", [True, False], ids=["own-group-of-the-member", "listed-member"])
def test_a_folder_a_group_with_another_member_may_write_to_is_refused_until_the_bit_goes(
    tmp_path, library_file, primary
):
    import grp

    site = install_package(tmp_path / "site")
    folder = tmp_path / "shared"
    folder.mkdir()
    shutil.copy(library_file, folder / "libzelk.so.1")
    with group_with_another_member(primary) as (group, user):
        os.chown(folder, 0, grp.getgrnam(group).gr_gid)
        folder.chmod(0o775)
        result = run_python(site, ZELK_LIBRARY=str(folder / "libzelk.so.1"))
        assert result.returncode != 0
        assert (
            f"zelk cannot load the library that ZELK_LIBRARY names: {folder / 'libzelk.so.1'} (ZELK_LIBRARY):"
            f" not loaded, {folder} is writable by the group {group}, which has members other than root: {user}"
        ) in result.stderr
        folder.chmod(0o755)
        assert loaded_from(run_python(site, ZELK_LIBRARY=str(folder / "libzelk.so.1"))) == [
            str(folder / "libzelk.so.1"),
            str(BOARDS),
        ]

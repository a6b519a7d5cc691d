# SPDX-License-Identifier: MIT
"""zelk serve met by the real peers it is made for: promtool judges /metrics; Prometheus servers
on loopback scrape it (one bench PC, a fleet of two, and a second Prometheus federating the
fleet's), with the configurations of examples/prometheus/ given free ports; headless Chromium
loads the page and runs its script.

Needs ZELK_TOOL (the built zelk, over the simulator) and Debian's prometheus and chromium;
scripts/test.d/55-serve.sh sets it up. ZELK_SERVE_SCREENSHOT names where the page's picture goes.
"""
from __future__ import annotations

import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from pathlib import Path
from typing import Iterator

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples" / "prometheus"
TOOL = os.environ.get("ZELK_TOOL", str(ROOT / "build" / "tools" / "zelk"))
# Channel c of simulated board k counts 10000 (4k + c + 1) pulses a second.
BOARD_1_CHANNEL_2_HZ = 70_000.0
SCRAPED_SECONDS = 10


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return int(probe.getsockname()[1])


def get(url: str, timeout: float = 5.0) -> tuple[int, dict[str, str], str]:
    with urllib.request.urlopen(url, timeout=timeout) as answer:
        return answer.status, dict(answer.headers), answer.read().decode()


class Served:
    """zelk serve as a child process on a port the system chooses."""

    def __init__(self, environment: dict[str, str], *options: str) -> None:
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZELK_SIM_")}
        env.update(environment)
        self.process = subprocess.Popen(
            [TOOL, "serve", "--listen", "127.0.0.1:0", *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=env, text=True)
        self.errors: list[str] = []
        found = threading.Event()
        self.address = ""

        def read_errors() -> None:
            assert self.process.stderr is not None
            for line in self.process.stderr:
                self.errors.append(line)
                match = re.search(r"^zelk: serving .* at http://(127\.0\.0\.1:\d+)/", line)
                if match:
                    self.address = match.group(1)
                    found.set()
            found.set()

        threading.Thread(target=read_errors, daemon=True).start()
        found.wait(20)
        assert self.address, "".join(self.errors)
        self.url = f"http://{self.address}/"

    def stop(self) -> int:
        self.process.terminate()
        return self.process.wait(10)


class Prometheus:
    """A Prometheus server on a free loopback port, its storage in a folder of its own, over one
    of the example configurations with its example addresses replaced."""

    def __init__(self, work: Path, name: str, config: str, addresses: dict[str, str]) -> None:
        text = (EXAMPLES / config).read_text()
        for example, actual in addresses.items():
            assert example in text, f"{config} has no target {example}"
            text = text.replace(example, actual)
        folder = work / name
        folder.mkdir()
        shutil.copy(EXAMPLES / "zelk-rules.yml", folder)
        (folder / config).write_text(text)
        self.address = f"127.0.0.1:{free_port()}"
        self.log = open(folder / "log", "w")
        self.process = subprocess.Popen(
            ["prometheus", f"--config.file={folder / config}",
             f"--storage.tsdb.path={folder / 'data'}", f"--web.listen-address={self.address}",
             "--log.level=warn"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.folder = folder
        deadline = time.monotonic() + 30
        while True:
            assert self.process.poll() is None, (folder / "log").read_text()
            try:
                if get(f"http://{self.address}/-/ready", 1)[0] == 200:
                    break
            except OSError:
                pass
            assert time.monotonic() < deadline, "Prometheus not ready in 30 s"
            time.sleep(0.2)

    def query(self, promql: str) -> list[dict]:
        url = f"http://{self.address}/api/v1/query?" + urllib.parse.urlencode({"query": promql})
        status, _, body = get(url)
        answer = json.loads(body)
        assert status == 200 and answer["status"] == "success", body
        return list(answer["data"]["result"])

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(20)
        self.log.close()


def by_instance(result: list[dict]) -> dict[str, float]:
    return {series["metric"]["instance"]: float(series["value"][1]) for series in result}


@pytest.fixture(scope="module")
def fleet() -> Iterator[dict]:
    """Bench A (two simulated boards) and bench B (a bus of three), scraped for about ten seconds
    by a Prometheus of one bench (A) and one of the fleet (A and B), which a third federates."""
    work = Path(tempfile.mkdtemp(prefix="zelk-serve-peers-"))
    bench_a = Served({"ZELK_SIM_BOARDS": "2"})
    bench_b = Served({"ZELK_SIM_BOARDS": "3"})
    started: list[Prometheus] = []
    try:
        one = Prometheus(work, "one", "prometheus.yml", {"127.0.0.1:9850": bench_a.address})
        started.append(one)
        fleet_server = Prometheus(work, "fleet", "fleet.yml", {
            "127.0.0.1:9850": bench_a.address, "127.0.0.1:9851": bench_b.address})
        started.append(fleet_server)
        federating = Prometheus(work, "federation", "federation.yml",
                                {"127.0.0.1:9090": fleet_server.address})
        started.append(federating)
        time.sleep(SCRAPED_SECONDS)
        yield {"a": bench_a, "b": bench_b, "one": one, "fleet": fleet_server,
               "federating": federating}
    finally:
        for server in started:
            server.stop()
        assert bench_a.stop() == 0
        assert bench_b.stop() == 0
        shutil.rmtree(work, ignore_errors=True)


def test_promtool_passes_the_metrics_of_two_boards() -> None:
    served = Served({"ZELK_SIM_BOARDS": "2"})
    try:
        time.sleep(0.5)  # some counts delivered: every family has its samples
        status, headers, text = get(served.url + "metrics")
    finally:
        assert served.stop() == 0
    assert status == 200
    assert headers["Content-Type"].startswith("text/plain; version=0.0.4")
    assert 'zelk_last_reading{board="1",channel="3"} ' in text
    checked = subprocess.run(["promtool", "check", "metrics"], input=text, text=True,
                             capture_output=True)
    assert (checked.returncode, checked.stdout + checked.stderr) == (0, "")


def test_prometheus_scrapes_one_bench_up_and_at_the_simulated_rate(fleet: dict) -> None:
    one: Prometheus = fleet["one"]
    assert by_instance(one.query('up{job="zelk"}')) == {fleet["a"].address: 1.0}
    rate = one.query('rate(zelk_counts_total{board="1",channel="2"}[5s])')
    assert len(rate) == 1, rate
    hz = float(rate[0]["value"][1])
    print(f"Prometheus: rate(zelk_counts_total) of board 1 channel 2 = {hz:.1f} Hz")
    assert abs(hz - BOARD_1_CHANNEL_2_HZ) <= 0.05 * BOARD_1_CHANNEL_2_HZ, hz
    # Every board of the bench is up, and its identity is there with the simulator's name.
    assert len(one.query("zelk_up == 1")) == 2
    info = one.query('zelk_board_info{board="1"}')
    assert info[0]["metric"]["provider"] == "simulated", info


def test_the_fleet_holds_the_benches_apart_by_instance(fleet: dict) -> None:
    server: Prometheus = fleet["fleet"]
    a, b = fleet["a"].address, fleet["b"].address
    assert by_instance(server.query('up{job="zelk"}')) == {a: 1.0, b: 1.0}
    assert by_instance(server.query("count by (instance) (zelk_board_info)")) == {a: 2.0, b: 3.0}
    # The same channel on each bench: two series, one per instance, with the bench label.
    same = server.query('zelk_readings_total{board="0",channel="0"}')
    assert sorted((s["metric"]["instance"], s["metric"]["bench"]) for s in same) == sorted(
        [(a, "bench-a"), (b, "bench-b")])
    assert all(float(s["value"][1]) > 0 for s in same), same


def test_a_federating_prometheus_sees_both_benches(fleet: dict) -> None:
    federating: Prometheus = fleet["federating"]
    a, b = fleet["a"].address, fleet["b"].address
    deadline = time.monotonic() + 10
    while True:
        counted = by_instance(federating.query('count by (instance) (zelk_board_info{job="zelk"})'))
        if counted == {a: 2.0, b: 3.0} or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    assert counted == {a: 2.0, b: 3.0}
    # The federated series keep the fleet's labels, and the counts still grow.
    rate = federating.query('rate(zelk_counts_total{board="1",channel="2"}[5s])')
    assert sorted(s["metric"]["instance"] for s in rate) == sorted([a, b])
    assert all(float(s["value"][1]) > 0 for s in rate), rate


def chromium(*arguments: str) -> str:
    profile = tempfile.mkdtemp(prefix="zelk-chromium-")
    try:
        run = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             f"--user-data-dir={profile}", "--virtual-time-budget=4000", *arguments],
            capture_output=True, text=True, timeout=90)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    assert run.returncode == 0, run.stderr
    return run.stdout


def count_cell(dom: str, board: int, channel: int) -> str:
    match = re.search(rf'<td [^>]*data-board="{board}" data-channel="{channel}"[^>]*>([^<]*)</td>',
                      dom)
    assert match, dom
    return match.group(1)


# What would make a browser load something from elsewhere: a URL with a host, in any attribute,
# style or script.
OUTSIDE_URL = re.compile(r"(?:\b[a-z][a-z0-9+.-]*:)?//[A-Za-z0-9\[]|@import|\burl\(")


def test_the_page_shows_each_count_in_its_cell_and_loads_nothing_from_elsewhere(
        fleet: dict) -> None:
    url = fleet["a"].url
    status, headers, page = get(url)
    assert status == 200 and headers["Content-Type"].startswith("text/html")
    assert OUTSIDE_URL.findall(page) == []
    assert "default-src 'none'" in headers["Content-Security-Policy"]
    dom = chromium("--dump-dom", url)
    count = count_cell(dom, 1, 2)
    assert count.isdigit() and int(count) > 0, count
    # The DOM the script made names nothing outside either.
    assert OUTSIDE_URL.findall(re.sub(r'xmlns="http://www\.w3\.org/2000/svg"', "", dom)) == []
    assert "<svg" in dom and "<path" in dom, "the chart has no line"

    picture = os.environ.get("ZELK_SERVE_SCREENSHOT", str(Path(tempfile.gettempdir()) / "serve-page.png"))
    chromium(f"--screenshot={picture}", "--window-size=1000,860", "--hide-scrollbars", url)
    data = Path(picture).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", data[16:24]) == (1000, 860)


def test_the_page_shows_a_channel_that_stopped_delivering(tmp_path: Path) -> None:
    bus = tmp_path / "stuck.conf"
    bus.write_text("boards 2\nfault ready-stuck 1 2 clear\n")
    served = Served({"ZELK_SIM_CONFIG": str(bus)})
    try:
        time.sleep(1.5)  # past the second after which a silent channel counts as stopped
        dom = chromium("--dump-dom", served.url)
        status, _, metrics = get(served.url + "metrics")
    finally:
        assert served.stop() == 0
    row = re.search(r'<tr class="stopped">.*?</tr>', dom, re.S)
    assert row, dom
    assert "board 1 channel 2" in row.group(0) and "no counts" in row.group(0)
    assert count_cell(dom, 1, 2) == "\u2013"
    assert count_cell(dom, 1, 1).isdigit()
    assert "1 without counts" in dom
    assert status == 200 and '\nzelk_up{board="1"} 0\n' in metrics

#!/usr/bin/python3
"""Runs the benchmark suite and writes bench/results/latest.md and its plots. Started by bench/run-all.

    suite.py [all|tunnel|app|recovery|links|report] [--rounds N] [--seconds S] [--build DIR]

all: the forwarding comparison, the Google Benchmark binaries, bench_service, the daemon's profile and the
application's frame (bench_app, bench_forwards); tunnel: the forwarding comparison only; app: those two only; recovery:
the daemon after network changes (20, or --rounds N); links: ssh -L and the daemon across emulated network paths
(latest-links.md, its own plots); report: rewrite latest.md and the plots from the last raw results.
Every process started here is stopped at the end, also on Ctrl-C, SIGTERM or a failure.
"""

import argparse
import datetime
import json
import os
import platform
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchkit import gbench, iperf, links_report, report  # noqa: E402
from benchkit.forwarding import LoadGenerator, measure_memory, measure_round  # noqa: E402
from benchkit.links import run_links  # noqa: E402
from benchkit.paths import ROOT, DaemonPath, all_paths  # noqa: E402
from benchkit.processes import Processes, pin  # noqa: E402
from benchkit.profile import run_profile  # noqa: E402
from benchkit.recovery import measure_recovery  # noqa: E402

RESULTS = os.path.join(ROOT, "bench", "results")
RAW = os.path.join(RESULTS, "raw")


def log(message):
    print(f"\033[1m--> {message}\033[0m", file=sys.stderr, flush=True)


# With --pinned: the near side (load generator and forwarder) on one core, the far side (target, and sshd or the
# relay) on the other, as if the network were between them.
NEAR_CPUS, FAR_CPUS = {0}, {1}


def start_target(build_dir, processes, with_process=False):
    target = processes.start("target", [os.path.join(build_dir, "bench", "vantrel-loadgen"), "target"],
                             interactive=True)
    port = json.loads(target.lines.next(timeout=10))["port"]
    return (port, target) if with_process else port


def pin_sides(paths, target):
    pin([target.pid], FAR_CPUS)
    for path in paths:
        pin([pid for role in path.main_groups() for pid in path.groups()[role]], NEAR_CPUS)
        pin(path.far_side(), FAR_CPUS)


def run_forwarding(build_dir, processes, work_dir, rounds, seconds, pinned=False):
    """Every path measured round by round; pinned runs the timing figures only (no memory, no iperf3)."""
    target_port, target = start_target(build_dir, processes, with_process=True)
    paths = all_paths(build_dir)
    for path in paths:
        log(f"starting {path.label}")
        path.start(processes, target_port, work_dir)
    failures = []

    def restart(path):
        path.stop()
        path.start(processes, target_port, work_dir)

    load = LoadGenerator(build_dir, processes, cpus=NEAR_CPUS if pinned else None)
    figures = {path.key: [] for path in paths}
    for number in range(rounds):
        # Each round starts with another path, so that no path always runs right after the same neighbour.
        order = paths[number % len(paths):] + paths[:number % len(paths)]
        if pinned:
            pin_sides(paths, target)  # again each round: a restarted forwarder, processes forked meanwhile
        for path in order:
            log(f"round {number + 1}/{rounds}: {path.label}")
            try:
                figures[path.key].append(measure_round(path, load, seconds))
            except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
                failures.append({"path": path.key, "round": number + 1, "error": str(error),
                                 "forwarder_died": not path.alive(), "forwarder_log": path.last_words()})
                log(f"round {number + 1} of {path.label} failed: {error}")
                if not path.alive():
                    log(f"{path.label} has died; starting it afresh")
                    restart(path)
    memory = {}
    if not pinned:
        memory = memory_of_paths(paths, load, restart)
        failures += measure_iperf(build_dir, processes, work_dir, rounds, seconds, paths, figures)
    return {"date": now(), "rounds": rounds, "seconds_per_run": seconds, "pinned": pinned,
            "paths": [{"key": path.key, "label": path.label, "details": path.details} for path in paths],
            "figures": figures, "memory": memory, "failures": failures}


def run_recovery(build_dir, processes, work_dir, changes):
    target_port = start_target(build_dir, processes)
    path = DaemonPath(build_dir)
    log(f"starting {path.label}")
    path.start(processes, target_port, work_dir)
    return dict(date=now(), **measure_recovery(path, changes, log))


def memory_of_paths(paths, load, restart):
    memory = {}
    for path in paths:
        if path.groups() and not path.setup_only:
            log(f"memory: {path.label} (1, 100, 1,000 open; 10,000 in turn; slow reader)")
            try:
                memory[path.key] = measure_memory(path, load, restart)
            except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
                # A forwarder that would not start again loses its memory figures, not the whole run.
                log(f"memory of {path.label} not measured: {error}")
                memory[path.key] = {"failures": [{"phase": "memory", "error": str(error)}]}
                continue
            for failure in memory[path.key]["failures"]:
                log(f"memory of {path.label}, {failure['phase']}: {failure['error']}")
    return memory


def measure_iperf(build_dir, processes, work_dir, rounds, seconds, paths, figures):
    """iperf3's figures added to each round's; returns its failures."""
    if not iperf.available():
        log("iperf3 is not installed: no second throughput tool (apt-get install iperf3)")
        return []
    for path in paths:
        path.stop()  # the same forwarders again, towards iperf3's server
    iperf_figures, iperf_failures = iperf.measure(build_dir, processes, work_dir, rounds, seconds, log)
    for key, measured in iperf_figures.items():
        for round_figures, extra in zip(figures[key], measured):
            round_figures.update(extra)
    return iperf_failures


def run_app(build_dir):
    """The application's frame (bench_app: start to first screen, peak memory, longest GUI-thread event) and its
    forwards screens (bench_forwards: search keystroke with 1,000 forwards, editor opening with 10,000 devices)."""
    lines = []
    status = 0
    for program in ("bench_app", "bench_forwards"):
        log(f"application ({program})")
        result = subprocess.run([os.path.join(build_dir, "bench", program)], capture_output=True, text=True,
                                timeout=300, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        for line in result.stdout.splitlines():
            log(line)
            lines.append(line)
        if result.returncode != 0:
            log(f"{program} ended with status {result.returncode}")
            status = status or result.returncode
    return {"date": now(), "lines": lines, "status": status}


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def machine():
    model = ""
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    return {"cpu": model, "cores": os.cpu_count(), "kernel": platform.release(), "commit": commit}


def stop_on_signal(number, _frame):
    raise SystemExit(128 + number)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("part", nargs="?", default="all", choices=["all", "tunnel", "app", "recovery", "links", "report"])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=2.5, help="length of each throughput run")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--pinned", action="store_true",
                        help="tunnel: near side and far side each on a core of its own (timing figures only)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build)

    latest = os.path.join(RAW, "latest.json")
    data = {}
    if os.path.exists(latest):
        with open(latest) as text:
            data = json.load(text)
    if args.part != "report":
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, stop_on_signal)
        # Ctrl-C stops the run even where the shell started it with SIGINT ignored (in the background).
        signal.signal(signal.SIGINT, signal.default_int_handler)
        stamp = time.strftime("%Y%m%d-%H%M%S")
        raw_dir = os.path.join(RAW, stamp)
        os.makedirs(os.path.join(raw_dir, "logs"), exist_ok=True)
        log(f"raw data and logs: {raw_dir}")
        processes = Processes(os.path.join(raw_dir, "logs"))
        started = time.monotonic()
        try:
            with tempfile.TemporaryDirectory(prefix="vantrel-bench.") as work_dir:
                data["machine"] = machine()
                if args.part in ("all", "tunnel"):
                    key = "forwarding_pinned" if args.pinned else "forwarding"
                    data[key] = run_forwarding(build_dir, processes, work_dir, args.rounds, args.seconds,
                                               pinned=args.pinned)
                    save(data, raw_dir, latest)
                if args.part == "all":
                    data["gbench"] = {"date": now(), "results": gbench.run_all(build_dir, raw_dir, log)}
                    save(data, raw_dir, latest)
                    target_port = start_target(build_dir, processes)
                    data["profile"] = dict(date=now(), **run_profile(build_dir, processes, work_dir, raw_dir,
                                                                     target_port, log))
                    save(data, raw_dir, latest)
                if args.part in ("all", "recovery"):
                    changes = args.rounds if args.part == "recovery" and "--rounds" in sys.argv else 20
                    data["recovery"] = run_recovery(build_dir, processes, work_dir, changes)
                    save(data, raw_dir, latest)
                if args.part in ("all", "app"):
                    data["app"] = run_app(build_dir)
                    save(data, raw_dir, latest)
                if args.part == "links":
                    rounds = args.rounds if "--rounds" in sys.argv else 3
                    data["links"] = dict(date=now(), **run_links(build_dir, processes, work_dir, rounds, start_target,
                                                                 LoadGenerator(build_dir, processes), log))
                    save(data, raw_dir, latest)
        finally:
            processes.stop_all()
        log(f"measured in {time.monotonic() - started:.0f} s")
    if args.part == "app":
        return  # its lines are in the raw results; the report covers whole runs
    if args.part == "links":
        links_report.write(data["links"], data.get("machine", {}), RESULTS)
        log(f"wrote {os.path.join(RESULTS, 'latest-links.md')}")
        return
    report.write(data, RESULTS)
    log(f"wrote {os.path.join(RESULTS, 'latest.md')}")
    print_summary(os.path.join(RESULTS, "latest.md"))


def print_summary(latest_md):
    """Shows the tables at a glance and the targets on the terminal: the rest is in the file."""
    with open(latest_md) as text:
        lines = text.read().splitlines()
    shown = False
    for line in lines:
        if line.startswith("### "):
            shown = line in ("### At a glance (medians)", "### Targets")
        if shown:
            print(line)


def save(data, raw_dir, latest):
    for path in (os.path.join(raw_dir, "results.json"), latest):
        with open(path, "w") as out:
            json.dump(data, out, indent=1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        log("interrupted; every process the run started has been stopped")
        sys.exit(130)

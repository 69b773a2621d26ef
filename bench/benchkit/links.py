"""ssh -L and VantrelDaemon across an emulated network path (vantrel-linkemu), one link profile after another.

ssh -L pays the path between the ssh client and sshd; the daemon between itself and the sandbox's service and
relay (the ports call too). The target stays beside the far end, as a device beside its relay would. Per profile
and path: set-up (connect to the first echoed byte) and throughput with 1 and 8 connections, the paths interleaved
round by round. The set-up's round trips are (set-up - set-up at 0 ms) / round trip of the profile.
"""

import json
import os
import subprocess
import time

from .forwarding import MIB, median_steps
from .paths import DaemonPath, SshPath
from .stats import percentile


class LinkProfile:
    """A network path: one-way delay each direction and a rate each direction (0: none)."""

    def __init__(self, key, label, delay_ms, rate_mbit, build_dir):
        self.key, self.label = key, label
        self.delay_ms, self.rate_mbit = delay_ms, rate_mbit
        self._program = os.path.join(build_dir, "bench", "vantrel-linkemu")

    @property
    def rtt_ms(self):
        return 2 * self.delay_ms

    def start(self, start_process, name, target_port, listen_port=0):
        """Starts an emulator of this path in front of target_port with start_process(name, argv); its port."""
        emulator = start_process(name, [self._program, "--target", str(target_port), "--listen", str(listen_port),
                                        "--delay-ms", str(self.delay_ms), "--rate-mbit", str(self.rate_mbit)])
        line = emulator.lines.next(timeout=10)
        if not line:
            raise RuntimeError(f"{name} did not start; see its log")
        return json.loads(line)["port"]


def profiles(build_dir):
    """The profiles measured, the first (nothing added) being the reference of the round trips."""
    return [LinkProfile("none", "0 ms (emulator only)", 0, 0, build_dir),
            LinkProfile("lan", "LAN, 1 ms", 1, 0, build_dir),
            LinkProfile("metro", "metro, 20 ms, 100 Mbit/s", 20, 100, build_dir),
            LinkProfile("intercontinental", "intercontinental, 150 ms, 50 Mbit/s", 150, 50, build_dir)]


def paths_across(build_dir, link):
    return [SshPath(link=link), DaemonPath(build_dir, link=link),
            DaemonPath(build_dir, name="daemon-cold", warm_relays=False, link=link)]


def _setup_runs(link):
    """How many connections and the pause after each: long enough for the daemon to have a relay connection ready
    again (its TCP, TLS and WebSocket handshakes and the identity: about four round trips)."""
    gap = max(0.05, 6 * link.rtt_ms / 1000)
    count = 6 if link.rtt_ms >= 100 else 10
    return count, gap


QUEUE_SECONDS = 0.1  # the emulator's queue in front of its rate


def _throughput_seconds(link):
    """Run length and warm-up (left out of the rate) of each throughput run: windows grow over round trips, and
    connections that open relay connections of their own (6 round trips, each behind the path's full queue of
    QUEUE_SECONDS once the first connections fill it) are all set up within the warm-up."""
    warmup = 0.5 + 12 * (link.rtt_ms / 1000 + QUEUE_SECONDS)
    return warmup + 3, warmup


def measure_round(path, load, link, log):
    figures = {}
    count, gap = _setup_runs(link)
    mark = path.log_mark()
    setup = load.run("setup", path.port, count=count, seconds=count * (gap + 4 * link.rtt_ms / 1000 + 2), gap=gap,
                     timeout=600)
    figures["setup_p50"] = percentile(setup["samples_us"], 0.5) / 1000
    figures["setup_failures"] = setup["failures"]
    traced = path.setup_steps(mark)
    if traced:
        figures["setup_steps"] = {kind: median_steps(connections) for kind, connections in traced.items()}
    if path.setup_only:
        return figures
    seconds, warmup = _throughput_seconds(link)
    for command in ("upload", "download"):
        for connections in (1, 8):
            log(f"  {command}, {connections} connection(s)")
            result = load.run(command, path.port, connections=connections, seconds=seconds, warmup=warmup,
                              timeout=120)
            figures[f"{command}_{connections}"] = result["bytes_per_second"] / MIB
    return figures


QUIET_PROFILE = "intercontinental"  # where the first client of a quiet forward waits longest
QUIET_SECONDS = 25  # past the 20 s after which a connection to the service unused is closed
QUIET_CLIENTS = 3


def measure_quiet(paths, load, log):
    """Set-up of the first client after QUIET_SECONDS without any, QUIET_CLIENTS times per path, the paths side by
    side in each pause: {path: [ms, ...]}."""
    samples = {path.key: [] for path in paths}
    for number in range(QUIET_CLIENTS):
        log(f"  quiet for {QUIET_SECONDS} s, client {number + 1}/{QUIET_CLIENTS}")
        time.sleep(QUIET_SECONDS)
        for path in paths:
            setup = load.run("setup", path.port, count=1, seconds=10, gap=0, timeout=60)
            samples[path.key] += [sample / 1000 for sample in setup["samples_us"]]
    return samples


def run_links(build_dir, processes, work_dir, rounds, start_target, load, log):
    """{"profiles": [{key, label, delay_ms, rate_mbit, paths, figures: {path: [round, ...]}, failures}]}."""
    target_port = start_target(build_dir, processes)
    measured = []
    for link in profiles(build_dir):
        paths = paths_across(build_dir, link)
        for path in paths:
            log(f"{link.label}: starting {path.label}")
            path.start(processes, target_port, work_dir)
        figures = {path.key: [] for path in paths}
        failures = []
        for number in range(rounds):
            order = paths[number % len(paths):] + paths[:number % len(paths)]
            for path in order:
                log(f"{link.label}, round {number + 1}/{rounds}: {path.label}")
                try:
                    figures[path.key].append(measure_round(path, load, link, log))
                except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
                    failures.append({"path": path.key, "round": number + 1, "error": str(error)})
                    log(f"  failed: {error}")
        quiet = measure_quiet(paths, load, log) if link.key == QUIET_PROFILE else None
        for path in paths:
            path.stop()
        measured.append({"key": link.key, "label": link.label, "delay_ms": link.delay_ms,
                         "rate_mbit": link.rate_mbit, "rtt_ms": link.rtt_ms,
                         "paths": [{"key": path.key, "label": path.label} for path in paths],
                         "figures": figures, "failures": failures, "quiet": quiet})
    return {"rounds": rounds, "profiles": measured}

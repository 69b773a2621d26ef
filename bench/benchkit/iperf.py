"""iperf3 through the forwarders, a second throughput tool beside the load generator: one stream, its default
128 KiB writes and, for comparison with the load generator, its 64 KiB ones, towards an iperf3 server on
loopback. Each path is started afresh towards that server, and the paths are measured interleaved, round by
round."""

import json
import shutil
import subprocess
import time

from .paths import all_paths
from .processes import free_port, wait_for_accept

MB = 1e6


def available():
    return shutil.which("iperf3") is not None


# Figure key and iperf3's write length (none: its default of 128 KiB).
WRITES = [("", None), ("_64k", "64K")]


def _rate(port, seconds, reverse, length, attempts=3):
    """MB/s the receiving side saw in one run (reverse: from the server's side to the client). The server takes
    one test at a time and may still be busy ending the last one (or a readiness probe): then it is tried again."""
    argv = ["iperf3", "-c", "127.0.0.1", "-p", str(port), "-t", str(seconds), "-O", "0.5", "-J"]
    if length:
        argv += ["-l", length]
    for attempt in range(attempts):
        done = subprocess.run(argv + (["-R"] if reverse else []), capture_output=True, text=True,
                              timeout=seconds + 30)
        result = json.loads(done.stdout or "{}")
        received = result.get("end", {}).get("sum_received")
        if done.returncode == 0 and received:
            return received["bits_per_second"] / 8 / MB
        time.sleep(1)
    raise RuntimeError(f"iperf3 through port {port} failed: {result.get('error', done.stderr.strip())}")


def measure(build_dir, processes, work_dir, rounds, seconds, log):
    """{path key: [{"iperf_upload": MB/s, "iperf_download": MB/s}, ...]} and the failures, over rounds."""
    port = free_port()
    processes.start("iperf3-server", ["iperf3", "-s", "-p", str(port), "-B", "127.0.0.1"])
    wait_for_accept(port, 10)
    paths = [path for path in all_paths(build_dir) if not path.setup_only]
    for path in paths:
        path.target_echoes = False
        log(f"iperf3: starting {path.label}")
        path.start(processes, port, work_dir)
    figures = {path.key: [] for path in paths}
    failures = []
    for number in range(rounds):
        order = paths[number % len(paths):] + paths[:number % len(paths)]
        for path in order:
            log(f"iperf3 round {number + 1}/{rounds}: {path.label}")
            try:
                measured = {}
                for suffix, length in WRITES:
                    measured[f"iperf_upload{suffix}"] = _rate(path.port, seconds, False, length)
                    measured[f"iperf_download{suffix}"] = _rate(path.port, seconds, True, length)
                figures[path.key].append(measured)
            except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
                failures.append({"path": path.key, "round": number + 1, "error": f"iperf3: {error}"})
    for path in paths:
        path.stop()
    return figures, failures

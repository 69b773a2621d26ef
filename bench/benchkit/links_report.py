"""latest-links.md and a plot per link profile, from the raw results of bench/run-all links."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from .plots import COLOURS  # noqa: E402
from .report import SETUP_KINDS, SETUP_STEPS, _number, _table  # noqa: E402
from .stats import summary  # noqa: E402

MBIT_PER_MIB = 8 * 1.048576
THROUGHPUT = [("upload_1", "client → target, 1 conn"), ("upload_8", "client → target, 8 conns"),
              ("download_1", "target → client, 1 conn"), ("download_8", "target → client, 8 conns")]
PATH_COLOURS = dict(COLOURS, daemon_cold="#9fd3b4")


class LinkFigures:
    """One profile's figures summarised per path over the rounds."""

    def __init__(self, profile):
        self.profile = profile
        self.labels = {path["key"]: path["label"] for path in profile["paths"]}

    def summary(self, path, key, scale=1.0):
        found = summary([round_.get(key) for round_ in self.profile["figures"].get(path, [])])
        if found:
            found = {name: value * scale if name != "rounds" else value for name, value in found.items()}
        return found

    def cell(self, path, key, scale=1.0):
        found = self.summary(path, key, scale)
        if not found:
            return "–"
        return f"{_number(found['median'])} ({_number(found['min'])}–{_number(found['max'])})"


def _round_trips(figures, reference, path):
    """(set-up - set-up on the reference profile) / round trip, on medians."""
    here, base = figures.summary(path, "setup_p50"), reference.summary(path, "setup_p50")
    rtt = figures.profile["rtt_ms"]
    if not here or not base or not rtt:
        return "–"
    return f"{(here['median'] - base['median']) / rtt:.1f}"


def _setup_table(all_figures):
    reference = all_figures[0]
    header = ["profile (round trip)", "ssh -L, ms", "VantrelDaemon, ms", "own relay connection, ms",
              "round trips: ssh -L", "VantrelDaemon", "own relay connection"]
    rows = []
    for figures in all_figures:
        paths = ["ssh", "daemon", "daemon_cold"]
        rows.append([f"{figures.profile['label']} ({figures.profile['rtt_ms']} ms)"]
                    + [figures.cell(path, "setup_p50") for path in paths]
                    + [_round_trips(figures, reference, path) if figures is not reference else "–" for path in paths])
    return _table(header, rows)


def _quiet_table(all_figures):
    """The first client of a forward quiet for a while, where it was measured: ms and round trips."""
    reference = all_figures[0]
    header = ["profile", "path", "set-up, ms (median, min–max)", "round trips"]
    rows = []
    for figures in all_figures:
        for path, samples in (figures.profile.get("quiet") or {}).items():
            found, base = summary(samples), reference.summary(path, "setup_p50")
            if not found:
                continue
            trips = f"{(found['median'] - base['median']) / figures.profile['rtt_ms']:.1f}" if base else "–"
            rows.append([figures.profile["label"], figures.labels[path],
                         f"{_number(found['median'])} ({_number(found['min'])}–{_number(found['max'])})", trips])
    return _table(header, rows) if rows else ""


def _throughput_table(all_figures):
    header = ["profile", "figure (Mbit/s)", "ssh -L", "VantrelDaemon", "ratio"]
    rows = []
    for figures in all_figures:
        for key, label in THROUGHPUT:
            ssh = figures.summary("ssh", key, MBIT_PER_MIB)
            daemon = figures.summary("daemon", key, MBIT_PER_MIB)
            ratio = f"{daemon['median'] / ssh['median']:.2f}×" if ssh and daemon and ssh["median"] else "–"
            rows.append([figures.profile["label"], label, figures.cell("ssh", key, MBIT_PER_MIB),
                         figures.cell("daemon", key, MBIT_PER_MIB), ratio])
    return _table(header, rows)


def _steps_table(all_figures):
    """The daemon's own trace of its set-up steps (median over rounds of the per-round medians), per profile."""
    header = ["step (ms after the accept)"]
    columns = []
    for figures in all_figures:
        for path, kind in (("daemon", "ahead"), ("daemon_cold", "own")):
            values = {}
            for round_ in figures.profile["figures"].get(path, []):
                for step, value in round_.get("setup_steps", {}).get(kind, {}).items():
                    values.setdefault(step, []).append(value)
            if values:
                header.append(f"{figures.profile['key']}, {SETUP_KINDS[kind]}")
                columns.append({step: summary(found)["median"] / 1000 for step, found in values.items()})
    names = [name for name in dict.fromkeys(n for column in columns for n in column) if name != "connections"]
    names.sort(key=lambda name: next((i for i, step in enumerate(SETUP_STEPS) if name.startswith(step)), 99))
    rows = [[name] + [_number(column.get(name)) for column in columns] for name in names]
    return _table(header, rows)


def plot(figures, out):
    fig, (setup, rate) = plt.subplots(1, 2, figsize=(11, 4.2), gridspec_kw={"width_ratios": [1, 2]})
    paths = [path["key"] for path in figures.profile["paths"]]
    for index, path in enumerate(paths):
        found = figures.summary(path, "setup_p50")
        if found:
            setup.bar(index, found["median"], yerr=[[found["median"] - found["min"]], [found["max"] - found["median"]]],
                      capsize=3, color=PATH_COLOURS.get(path), label=figures.labels[path])
    setup.set_xticks(range(len(paths)))
    setup.set_xticklabels([figures.labels[path].replace(", ", ",\n") for path in paths], fontsize=7)
    setup.set_ylabel("ms (median, min–max)")
    setup.set_title("Connect to first echoed byte")
    moving = [path for path in paths if any("upload_1" in round_ for round_ in figures.profile["figures"][path])]
    width = 0.8 / max(1, len(moving))
    for index, path in enumerate(moving):
        medians, low, high = [], [], []
        for key, _ in THROUGHPUT:
            found = figures.summary(path, key, MBIT_PER_MIB) or {"median": 0, "min": 0, "max": 0}
            medians.append(found["median"])
            low.append(found["median"] - found["min"])
            high.append(found["max"] - found["median"])
        positions = [k + (index - (len(moving) - 1) / 2) * width for k in range(len(THROUGHPUT))]
        rate.bar(positions, medians, width, yerr=[low, high], capsize=3, color=PATH_COLOURS.get(path),
                 label=figures.labels[path])
    rate.set_xticks(range(len(THROUGHPUT)))
    rate.set_xticklabels([label.replace(", ", "\n") for _, label in THROUGHPUT])
    rate.set_ylabel("Mbit/s (median, min–max)")
    rate.set_title("Throughput")
    rate.legend()
    for axis in (setup, rate):
        axis.grid(axis="y", alpha=0.3)
    fig.suptitle(figures.profile["label"])
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def write(links, machine, results_dir):
    all_figures = [LinkFigures(profile) for profile in links["profiles"]]
    lines = [
        "# Forwarding across emulated network paths",
        "",
        f"{links['date']}, `bench/run-all links --rounds {links['rounds']}`, medians of {links['rounds']} interleaved "
        f"rounds (spread: min–max of the rounds), {machine.get('cpu', '?')}, {machine.get('cores', '?')} cores, "
        f"commit {machine.get('commit', '?')}.",
        "",
        "`ssh -L` crosses the path between the ssh client and sshd; `VantrelDaemon` between itself and the sandbox's "
        "service and relay. The emulator (`vantrel-linkemu`) delays each direction by half the round trip, limits "
        "the rate of each direction (shared by every connection) and lets the TCP handshake cross the path too.",
        "",
        "## Set-up: connect to the first echoed byte",
        "",
        "Round trips: (set-up − set-up on the 0 ms profile) ÷ round trip. The echo itself is one of them for "
        "both. \"Own relay connection\" is the daemon with `VANTREL_RELAY_POOL=off`: what the first client of a "
        "forward that has been quiet for a minute meets.",
        "",
        _setup_table(all_figures),
        "",
        "### The first client after a quiet while",
        "",
        "Each path left without a client for 25 s, longer than a connection to the service is kept unused (20 s), "
        "then one client; a forward keeps its relay connections ready for a minute after its last client.",
        "",
        _quiet_table(all_figures),
        "",
        "## Throughput",
        "",
        _throughput_table(all_figures),
        "",
        "## The daemon's set-up, step by step (its own trace)",
        "",
        _steps_table(all_figures),
        "",
    ]
    for figures in all_figures:
        name = f"links-{figures.profile['key']}.png"
        plot(figures, os.path.join(results_dir, name))
        lines += [f"![{figures.profile['label']}]({name})", ""]
    failures = [f"- {profile['label']}, {failure['path']}, round {failure['round']}: {failure['error'][:300]}"
                for profile in links["profiles"] for failure in profile["failures"]]
    if failures:
        lines += ["## Failures", ""] + failures + [""]
    with open(os.path.join(results_dir, "latest-links.md"), "w") as out:
        out.write("\n".join(lines))

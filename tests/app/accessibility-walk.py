#!/usr/bin/env python3
"""Walks the window's accessibility tree as a screen reader sees it, over the real accessibility bus.

Usage: accessibility-walk.py PROBE, where PROBE is the vantrel_screen_probe program. Run it on a private session
bus (dbus-run-session): it starts its own X server, the accessibility bus and its registry, opens the forwards list
and the forward editor, and checks that their controls are named and focusable and that the cells that choose
something (a forward's check box, a device) say whether they are checked. Qt 6.4's bridge sends no "checkable"
state (not even for a check box): a screen reader knows a check box by its role and a checking cell by its
"checked" state and its Toggle action. Exits 77 (skipped) where the X server, the accessibility bus or its Python client is missing.
"""
import os
import select
import shutil
import subprocess
import sys
import time

SKIPPED = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIPPED)


def wait_for(condition, what, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise TimeoutError(f"timed out waiting for {what}")


def start_x_server(processes):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    processes.append(server)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 15)
    if not ready:
        raise TimeoutError("Xvfb did not start")
    return ":" + os.read(read_end, 32).decode().strip()


def start_accessibility_bus(processes):
    processes.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL))
    ask = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"]
    wait_for(lambda: subprocess.run(ask, capture_output=True).returncode == 0, "the accessibility bus")


def open_screen(probe, screen, display, processes):
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1")
    process = subprocess.Popen([probe, screen], env=environment, stdout=subprocess.PIPE, text=True)
    processes.append(process)
    ready, _, _ = select.select([process.stdout], [], [], 30)
    if not ready or not process.stdout.readline().startswith("ready"):
        raise RuntimeError(f"the probe did not open the {screen} screen")
    return process


def everything_under(accessible, depth=0):
    yield accessible
    if depth > 40:
        return
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from everything_under(child, depth + 1)


class Walk:
    def __init__(self, pyatspi, application):
        self.pyatspi = pyatspi
        self.nodes = list(everything_under(application))
        self.failures = []

    def has(self, node, state):
        return node.getState().contains(state)

    def role(self, node):
        return node.getRole()

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def table(self, name):
        tables = [node for node in self.nodes if self.role(node) == self.pyatspi.ROLE_TABLE and node.name == name]
        self.check(len(tables) == 1, f"one table named {name!r}, found {len(tables)}")
        return tables[0] if tables else None

    def column(self, table, column):
        """The cells of one column, one per row, with the table's own numbering."""
        grid = table.queryTable()
        return [grid.getAccessibleAt(row, column) for row in range(grid.nRows)]

    def can_toggle(self, cell):
        actions = cell.queryAction()
        return "Toggle" in [actions.getName(index) for index in range(actions.nActions)]

    def every_control_is_named(self):
        p = self.pyatspi
        controls = (p.ROLE_PUSH_BUTTON, p.ROLE_CHECK_BOX, p.ROLE_TEXT, p.ROLE_ENTRY, p.ROLE_PASSWORD_TEXT,
                    p.ROLE_COMBO_BOX, p.ROLE_TABLE, p.ROLE_SPIN_BUTTON)
        for node in self.nodes:
            if self.role(node) in controls and self.has(node, p.STATE_SHOWING) and self.has(node, p.STATE_FOCUSABLE):
                self.check(node.name.strip() != "", f"a {node.getRoleName()} without a name")


def walk_forwards(walk):
    p = walk.pyatspi
    table = walk.table("Forwards")
    if table is None:
        return
    boxes = walk.column(table, 0)
    walk.check(len(boxes) == 2, f"one check box per forward, found {len(boxes)}")
    for box, port in zip(boxes, ("8022", "8080")):
        walk.check(port in box.name, f"the check box of port {port} is named {box.name!r}")
        walk.check(walk.has(box, p.STATE_FOCUSABLE), f"check box {box.name!r} cannot take the focus")
        walk.check(walk.can_toggle(box), f"check box {box.name!r} cannot be toggled")
    checked = [box.name for box in boxes if walk.has(box, p.STATE_CHECKED)]
    walk.check(len(checked) == 1 and "8022" in checked[0], f"the forward of port 8022 alone is checked: {checked}")
    all_box = [node for node in walk.nodes if walk.role(node) == p.ROLE_CHECK_BOX and node.name == "All"]
    walk.check(len(all_box) == 1 and walk.has(all_box[0], p.STATE_FOCUSABLE), "the check-all box, focusable")
    walk.every_control_is_named()


def walk_editor(walk):
    p = walk.pyatspi
    table = walk.table("Devices")
    if table is None:
        return
    rows = walk.column(table, 0)
    names = [row.name for row in rows]
    header = "Beyond your plan's device limit"
    walk.check(names == ["Gateway", "Data logger", header, "Camera hub", "Weather station"], f"device rows: {names}")
    devices = [row for row in rows if row.name != header]
    for device in devices:
        walk.check(walk.has(device, p.STATE_FOCUSABLE), f"device {device.name!r} cannot take the focus")
        chosen = walk.has(device, p.STATE_CHECKED)
        walk.check(chosen == (device.name == "Gateway"), f"device {device.name!r} checked: {chosen}")
        described = device.description == "Chosen device"
        walk.check(described == chosen, f"device {device.name!r} described as {device.description!r}")
    headers = [row for row in rows if row.name == header]
    gateway = [device for device in devices if device.name == "Gateway"]
    if headers and gateway:
        header_width = headers[0].queryComponent().getExtents(p.DESKTOP_COORDS).width
        name_width = gateway[0].queryComponent().getExtents(p.DESKTOP_COORDS).width
        walk.check(header_width > 2 * name_width, f"the header spans the row ({header_width} vs {name_width})")
        walk.check(not walk.has(headers[0], p.STATE_CHECKED), "the header is no device to choose")
    walk.every_control_is_named()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb"):
        skip("no Xvfb")
    if not os.path.exists(BUS_LAUNCHER):
        skip("no accessibility bus launcher (at-spi2-core)")
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        skip("no session bus")
    processes = []
    failures = []
    try:
        display = start_x_server(processes)
        start_accessibility_bus(processes)
        try:
            import pyatspi
        except ImportError:
            skip("no python3-pyatspi")
        for screen, walk_screen in (("forwards", walk_forwards), ("editor", walk_editor)):
            probe = open_screen(sys.argv[1], screen, display, processes)

            def application():
                desktop = pyatspi.Registry.getDesktop(0)
                for index in range(desktop.childCount):
                    candidate = desktop.getChildAtIndex(index)
                    if candidate is not None and candidate.get_process_id() == probe.pid:
                        return candidate
                return None

            walk = Walk(pyatspi, wait_for(application, f"the {screen} screen on the accessibility bus"))
            walk_screen(walk)
            failures += [f"{screen}: {failure}" for failure in walk.failures]
            print(f"{screen}: {len(walk.nodes)} accessible objects walked")
            probe.terminate()
            probe.wait(10)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                process.wait(10)
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

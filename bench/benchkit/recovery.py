"""How fast the daemon serves again after a network change: the sandbox freezes every connection open at one
moment (none is closed, nothing more passes; new connections work, as after a Wi-Fi switch or a sleep), and the
first new client's echo is timed. Then how long the frozen connections stay held."""

import json
import socket
import ssl
import time
import urllib.request

from benchkit.stats import summary

PAYLOAD = b"x" * 1000


def _control(env, path, method="GET"):
    context = ssl.create_default_context(cafile=env["VANTREL_CA_FILE"])
    request = urllib.request.Request(env["VANTREL_SANDBOX_CONTROL_URL"] + path, method=method,
                                     data=b"" if method == "POST" else None)
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return json.load(answer)


def _echo(port, deadline):
    """Whether the payload came back through the forward before the deadline (time.monotonic())."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=max(0.01, deadline - time.monotonic())) as client:
            client.sendall(b"E" + PAYLOAD)
            received = 0
            while received < len(PAYLOAD):
                client.settimeout(max(0.01, deadline - time.monotonic()))
                chunk = client.recv(65536)
                if not chunk:
                    return False
                received += len(chunk)
            return True
    except OSError:
        return False


def _time_to_serve(port, give_up_after):
    """Seconds from now until a client is served (clients that fail are followed by new ones), or None."""
    started = time.monotonic()
    deadline = started + give_up_after
    while time.monotonic() < deadline:
        if _echo(port, deadline):
            return time.monotonic() - started
    return None


def measure_recovery(path, changes, log, give_up_after=30.0, release_limit=90.0):
    """Freezes the daemon path's connections `changes` times, each while the forward is in use."""
    env = path.sandbox_env
    served = []
    for number in range(changes):
        if _time_to_serve(path.port, give_up_after) is None:
            raise RuntimeError("the forward does not serve before the change")
        time.sleep(0.5)  # relay connections are kept ready for the next client
        frozen = _control(env, "freeze", "POST")["frozen"]
        took = _time_to_serve(path.port, give_up_after)
        served.append(took)
        log(f"change {number + 1}/{changes}: {frozen} connections frozen, served again after "
            + (f"{took * 1000:.0f} ms" if took is not None else f"more than {give_up_after:.0f} s"))
    frozen_at = time.monotonic()
    released = None
    while time.monotonic() - frozen_at < release_limit:
        if _control(env, "freeze")["held"] == 0:
            released = time.monotonic() - frozen_at
            break
        time.sleep(1.0)
    log("frozen connections released after "
        + (f"{released:.0f} s" if released is not None else f"more than {release_limit:.0f} s"))
    times = [took for took in served if took is not None]
    return {"changes": changes, "served_ms": [None if took is None else took * 1000 for took in served],
            "not_served": changes - len(times), "summary_ms": summary([took * 1000 for took in times]),
            "released_s": released}

#!/usr/bin/env bash
# Opens the window natively on Wayland under weston's headless compositor and takes a screenshot of it.
# Usage: wayland-smoke.sh PROBE SCREENSHOT.png, PROBE being the vantrel_screen_probe program.
# Exits 77 (skipped) where weston, its screenshot client or Qt's Wayland platform plugin is missing.
set -euo pipefail

probe=$1
screenshot=$2
skip() { echo "SKIP: $*"; exit 77; }

command -v weston >/dev/null || skip "no weston"
command -v weston-screenshooter >/dev/null || skip "no weston-screenshooter"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null || skip "no Qt Wayland platform plugin (qt6-wayland)"

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
socket=vantrel-smoke

# --debug lets the screenshot client in; pixman makes the headless output hold real pixels.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --socket="$socket" --debug \
    --idle-time=0 --log="$runtime/weston.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
[ -S "$runtime/$socket" ] || { cat "$runtime/weston.log"; echo "FAIL: weston did not start"; exit 1; }

WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$probe" forwards >"$runtime/probe.out" 2>"$runtime/probe.err" &
pids+=($!)
for _ in $(seq 300); do grep -q '^ready' "$runtime/probe.out" && break; sleep 0.1; done
if ! grep -qx 'ready on wayland' "$runtime/probe.out"; then
    cat "$runtime/probe.out" "$runtime/probe.err"
    echo "FAIL: the window did not open on Wayland"
    exit 1
fi

(cd "$runtime" && WAYLAND_DISPLAY=$socket weston-screenshooter)
shot=$(ls "$runtime"/wayland-screenshot-*.png 2>/dev/null | head -1)
[ -n "$shot" ] || { echo "FAIL: no screenshot"; exit 1; }
cp "$shot" "$screenshot"
echo "screenshot: $screenshot"

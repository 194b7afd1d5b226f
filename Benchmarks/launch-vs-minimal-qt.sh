#!/usr/bin/env bash
# Times, in one run, how long a payload launch of Quorvane takes from exec until its window is
# mapped (xdotool search --sync), against a minimal Qt Widgets program that shows one window, on a
# private X display (Xvfb with openbox). Prints the median of RUNS launches of each and the ratio.
# Target: Quorvane at most 1.5 x the minimal program (the web engine starts only when a preview or
# Help needs it).
#
#   Benchmarks/launch-vs-minimal-qt.sh [RUNS]
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and minimal-qt-window
# there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
runs="${1:-7}"

quorvane="$build/Sources/Quorvane/quorvane"
minimal="$build/Benchmarks/QuorvaneBenchmarks/minimal-qt-window"
# The web engine's library, built with quorvane; the payload launch itself never loads it.
webEngine="$build/Sources/Quorvane/libQuorvaneWebEngine.so"
if [ ! -x "$quorvane" ] || [ ! -x "$minimal" ] || [ ! -f "$webEngine" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane minimal-qt-window >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display=150
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/home"
chmod 700 "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
payload='{"sourceText":"b\na\nb","mode":"auto","outputBehavior":"pasteBack"}'

# launch PROGRAM ARGUMENTS...: milliseconds from exec until a window of the process is mapped.
launch() {
    local start end pid
    start=$(date +%s%N)
    if [ "$1" = "$quorvane" ]; then
        printf '%s' "$payload" | "$@" >/dev/null 2>&1 &
    else
        "$@" >/dev/null 2>&1 &
    fi
    pid=$!
    timeout 30 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One warm-up of each, so both start from the same file cache.
launch "$minimal" >/dev/null
launch "$quorvane" --payload-stdin >/dev/null
ours=$(for _ in $(seq "$runs"); do launch "$quorvane" --payload-stdin; done | median)
peer=$(for _ in $(seq "$runs"); do launch "$minimal"; done | median)
echo "launch to mapped window, median of $runs"
printf '  quorvane --payload-stdin  %6d ms\n' "$ours"
printf '  minimal Qt Widgets window %6d ms\n' "$peer"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "  ratio %.2f (target at most 1.50)\n", a / b }'

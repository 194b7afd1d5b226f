# Shared by the scripts that time windows; sourced, not run.
#
# Makes $work (removed on exit) and a private home in $work/home, starts Xvfb on the first free
# display from $1 with openbox on it, and exports DISPLAY. Processes added to $pids are killed on
# exit. Needs Xvfb, openbox and xdotool.
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display="$1"
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Settings, sessions and sockets stay in the work folder.
mkdir -p "$work/home"
chmod 700 "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home"

# Helpers for the program whose process id is in $pid.
# waitfor COMMAND...: retries every 10 ms for up to 300 s.
waitfor() {
    local deadline=$(($(date +%s) + 300))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$deadline" ] && { echo "gave up waiting for: $*" >&2; return 1; }
        sleep 0.01
    done
}
window() { xdotool search --onlyvisible --pid "$pid" | head -1; }
title() { xdotool getwindowname "$(window)"; }
titled() { [ "$(title)" = "$1" ]; }
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Waits until the program used less than a fifth of a core over a quarter second.
idleOnce() {
    local hz before after deadline=$(($(date +%s) + 300))
    hz=$(getconf CLK_TCK)
    before=$(ticks)
    while :; do
        sleep 0.25
        after=$(ticks)
        [ $(((after - before) * 20)) -lt "$hz" ] && return 0
        [ "$(date +%s)" -ge "$deadline" ] && { echo "never idle" >&2; return 0; }
        before=$after
    done
}
# A parse on a worker can start after a quiet moment: idle twice, a second apart.
idle() { idleOnce; sleep 1; idleOnce; }
# Whole numbers, also past 2 GiB.
rss() { awk '/^VmRSS:/ { printf "%.0f\n", $2 * 1024 }' "/proc/$pid/status"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

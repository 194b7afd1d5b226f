#!/usr/bin/env bash
# What a large file costs the session, on a private X display (Xvfb with openbox):
#   1. the size Session.json grows by when a window holding a clean 200 MiB binary tab ends
#      (target: under 1 MiB);
#   2. launch until the window is mapped, with that session against an empty one, median of RUNS
#      (target: at most 1.5 x);
#   3. how long closing a tab holds up input: Ctrl+W on a small file's tab beside the large one,
#      then at once Ctrl+N, timed until the new tab's title shows (the close, the new tab and the
#      polling; target: under 100 ms).
#
#   Benchmarks/session-large-file.sh [RUNS] [MIB]
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
runs="${1:-7}"
mib="${2:-200}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 170
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
session="$XDG_DATA_HOME/Quorvane/Session.json"
large="$work/large.bin"
small="$work/small.txt"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$large"
printf 'small\n' >"$small"

now() { date +%s%N; }
# waitfor COMMAND...: retries every 5 ms for up to 60 s.
waitfor() {
    local deadline=$(($(date +%s) + 60))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$deadline" ] && { echo "gave up waiting for: $*" >&2; return 1; }
        sleep 0.005
    done
}
shown() { xdotool search --onlyvisible --pid "$1"; }
titled() { [ "$(xdotool getwindowname "$(xdotool search --onlyvisible --pid "$1" | head -1)")" = "$2" ]; }
# Ends a run as logout does, and waits until its session is written.
end() { kill -TERM "$1"; wait "$1" 2>/dev/null || true; }

# launch ARGUMENTS...: sets $ms to the milliseconds from exec until the window is mapped, and
# leaves the run going as $pid.
launch() {
    local start
    start=$(now)
    "$quorvane" "$@" </dev/null >/dev/null 2>&1 &
    pid=$!
    waitfor shown "$pid"
    ms=$((($(now) - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# 1. The session of a window that held the large file, against one that held a blank tab.
rm -f "$session"
launch
end "$pid"
blank=$(stat -c %s "$session")
rm -f "$session"
launch "$large"
waitfor titled "$pid" "large.bin"
end "$pid"
cp "$session" "$work/large-session.json"
withLarge=$(stat -c %s "$session")

# 2. Launch with that session against an empty one (one warm-up each).
timed() {
    if [ "$1" = empty ]; then rm -f "$session"; else cp "$work/large-session.json" "$session"; fi
    launch
    end "$pid"
    echo "$ms" >>"$work/$1.ms"
}
timed empty
timed large
rm -f "$work/empty.ms" "$work/large.ms"
for _ in $(seq "$runs"); do
    timed empty
    timed large
done
emptyLaunch=$(median <"$work/empty.ms")
largeLaunch=$(median <"$work/large.ms")

# 3. Closing a tab beside the large one.
closes=()
for _ in $(seq "$runs"); do
    cp "$work/large-session.json" "$session"
    launch
    waitfor titled "$pid" "large.bin"
    "$quorvane" "$small" </dev/null >/dev/null 2>&1
    waitfor titled "$pid" "small.txt"
    xdotool windowactivate --sync "$(shown "$pid" | head -1)"
    start=$(now)
    xdotool key ctrl+w key ctrl+n
    waitfor titled "$pid" "Quorvane"
    closes+=($((($(now) - start) / 1000000)))
    end "$pid"
done
closeMs=$(printf '%s\n' "${closes[@]}" | median)

echo "session with a clean ${mib} MiB binary tab"
printf '  Session.json, blank tab        %10d bytes\n' "$blank"
printf '  Session.json, large tab        %10d bytes (grows by %d; target under 1 MiB)\n' "$withLarge" \
    "$((withLarge - blank))"
echo "launch to mapped window, median of $runs"
printf '  empty session                  %10d ms\n' "$emptyLaunch"
printf '  with the large tab             %10d ms\n' "$largeLaunch"
awk -v a="$largeLaunch" -v b="$emptyLaunch" 'BEGIN { printf "  ratio %.2f (target at most 1.50)\n", a / b }'
echo "Ctrl+W then Ctrl+N beside the large tab, until the new tab's title shows, median of $runs"
printf '  %d ms (all: %s; target under 100)\n' "$closeMs" "${closes[*]}"

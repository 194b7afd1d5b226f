#!/usr/bin/env bash
# How long the window leaves a ping unanswered, and how much memory it takes, while Find and
# Replace All work over large texts of one character, on a private X display (Xvfb with openbox):
#   find:    "(" typed into Find over 16 MiB of "(", then Escape;
#   replace: Replace All of regex a with $0$0 over 1 MiB of a, the panel's fields typed first;
#   replace-16: Replace All of beta with gamma over 16 MiB of short lines, placed as one edit.
# A _NET_WM_PING goes to the window every 20 ms (one outstanding); the longest answer is the longest
# time the window's thread was busy. Prints per step the longest answer in ms and the memory before
# and after, then the verdict against the targets: no answer waits more than 100 ms; Find over
# 16 MiB keeps the memory within 200 MiB of what it was.
#
#   Benchmarks/find-large-file.sh
#
# Uses the README's build (build/release, or BUILD_DIR). Needs Xvfb, openbox, xdotool and a C compiler.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
quorvane="$build/Sources/Quorvane/quorvane"
[ -x "$quorvane" ] || cmake --build "$build" --target quorvane >/dev/null

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 190
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

cc -O2 -o "$work/window-ping" "$root/Benchmarks/window-ping.c" -lX11

python3 - "$work" <<'PY'
import sys
open(sys.argv[1] + "/parens.txt", "w").write("(" * (16 * 1024 * 1024))
open(sys.argv[1] + "/letters.txt", "w").write("a" * (1024 * 1024))
open(sys.argv[1] + "/lines.txt", "w").write("alpha beta gamma\n" * (16 * 1024 * 1024 // 17))
PY

# The longest answer in a ping log (its second column; stall lines say STALL there).
longest() { awk '$2 != "STALL" && $2 != "EXIT" { if ($2 > m) m = $2 } END { printf "%.0f\n", m }' "$1"; }
results=()

# measure NAME FILE KEYS...: opens the file, pings while the keys are pressed, until idle again.
measure() {
    local name="$1" file="$2"
    shift 2
    # A home of its own, so the window restores no tab of the step before.
    mkdir -p "$work/$name-home"
    chmod 700 "$work/$name-home"
    HOME="$work/$name-home" XDG_CONFIG_HOME="$work/$name-home" XDG_DATA_HOME="$work/$name-home" \
        XDG_RUNTIME_DIR="$work/$name-home" "$quorvane" --file "$file" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    idle
    local win before after
    win="$(window)"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    before="$(rss)"
    "$work/window-ping" "$pid" "$work/$name.pings" 20 &
    local pinger=$!
    pids+=("$pinger")
    sleep 0.5
    for step in "$@"; do
        # shellcheck disable=SC2086
        xdotool ${step//%w/$win}
        sleep 0.5
    done
    idle
    after="$(rss)"
    kill "$pinger" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf '%s: longest answer %s ms, memory %s MiB before, %s MiB after\n' "$name" \
        "$(longest "$work/$name.pings")" "$(mib "$before")" "$(mib "$after")"
    results+=("$name $(longest "$work/$name.pings") $before $after")
}

# The panel's controls by their place in the window (the window opens at its default size): the
# Replace field, the Regex switch and the Replace All button.
replaceField="mousemove --window %w 594 179 click 1"
regexSwitch="mousemove --window %w 403 210 click 1"
replaceAll="mousemove --window %w 675 241 click 1"
measure find "$work/parens.txt" "key ctrl+f" "type (" "key Escape"
measure replace "$work/letters.txt" "key ctrl+f" "type a" "$replaceField" "type \$0\$0" "$regexSwitch" "$replaceAll"
measure replace-16 "$work/lines.txt" "key ctrl+f" "type beta" "$replaceField" "type gamma" "$replaceAll"

for line in "${results[@]}"; do
    read -r name ms before after <<<"$line"
    awk -v n="$name" -v ms="$ms" -v b="$before" -v a="$after" 'BEGIN {
        printf "target: %s longest answer %s ms, at most 100: %s\n", n, ms, (ms + 0 <= 100 ? "met" : "MISSED")
        if (n == "find") printf "target: find memory +%.0f MiB, at most 200: %s\n", (a - b) / 1048576, ((a - b) / 1048576 <= 200 ? "met" : "MISSED")
    }'
done

#!/usr/bin/env bash
# What open text tabs cost in memory and whether closing them gives it back, on a private X
# display (Xvfb with openbox). One window, launched on a small file, is handed COUNT texts of
# MB megabytes one at a time (forwarded opens, each shown as it opens); then every tab is shown
# once more (Ctrl+Tab round the tab bar), and the COUNT tabs are closed (Ctrl+W). The resident
# size is read once the program is idle (it used less than a fifth of a core over a quarter
# second) at each step, and again a few seconds after the last close. Then the figures against
# their targets:
#   - an open text tab costs at most 8 x its file's size, when opened and once shown again;
#   - after closing the tabs the resident size is at most twice what it was before they were
#     opened, or 64 MiB above it, whichever is more.
#
#   Benchmarks/tab-memory.sh [COUNT] [MB]        (defaults: 20 tabs of 2 MB)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
count="${1:-20}"
mb="${2:-2}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 190
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

PYTHONPATH="$root/Benchmarks" python3 - "$work" "$count" "$mb" <<'PY'
import random, sys
work, count, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(53)
from sampletext import text
open(f"{work}/base.txt", "w").write(text(1000))
for number in range(1, count + 1):
    open(f"{work}/tab-{number:02d}.txt", "w").write(text(mb * 1000 * 1000))
PY
fileBytes=$(stat -c %s "$work/tab-01.txt")

# waitfor COMMAND...: retries every 10 ms for up to 120 s.
waitfor() {
    local deadline=$(($(date +%s) + 120))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$deadline" ] && { echo "gave up waiting for: $*" >&2; return 1; }
        sleep 0.01
    done
}
window() { xdotool search --onlyvisible --pid "$pid" | head -1; }
title() { xdotool getwindowname "$(window)"; }
titled() { [ "$(title)" = "$1" ]; }
# Clock ticks of CPU the program has used.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Waits until the program used less than a fifth of a core over a quarter second.
idle() {
    local hz before after deadline=$(($(date +%s) + 120))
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
rss() { awk '/^VmRSS:/ { print $2 * 1024 }' "/proc/$pid/status"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

"$quorvane" "$work/base.txt" </dev/null >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
waitfor window
waitfor titled base.txt
idle
before=$(rss)
printf 'before any tab: %s MiB\n' "$(mib "$before")"

echo "opening $count tabs of $fileBytes bytes, one at a time (resident MiB after each):"
for number in $(seq -f '%02g' 1 "$count"); do
    "$quorvane" "$work/tab-$number.txt" </dev/null >/dev/null 2>&1
    waitfor titled "tab-$number.txt"
    idle
    printf ' %s' "$(mib "$(rss)")"
done
echo
opened=$(rss)

xdotool windowactivate --sync "$(window)"
for _ in $(seq 0 "$count"); do
    shown="$(title)"
    xdotool key ctrl+Tab
    waitfor eval '[ "$(title)" != "$shown" ]'
    idle
done
shownAgain=$(rss)

echo "closing the $count tabs (resident MiB after each):"
closed=0
while [ "$closed" -lt "$count" ]; do
    shown="$(title)"
    if [ "$shown" = base.txt ]; then
        xdotool key ctrl+Tab
    else
        xdotool key ctrl+w
        closed=$((closed + 1))
    fi
    waitfor eval '[ "$(title)" != "$shown" ]'
    idle
    [ "$shown" = base.txt ] || printf ' %s' "$(mib "$(rss)")"
done
echo
afterClose=$(rss)
sleep 5
idle
settled=$(rss)

perTab() { awk -v a="$1" -v b="$before" -v n="$count" 'BEGIN { printf "%.0f", (a - b) / n }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v + 0 <= t + 0) ? "met" : "MISSED" }'; }
tabTarget=$((8 * fileBytes))
openedTab=$(perTab "$opened")
shownTab=$(perTab "$shownAgain")
printf 'after opening:          %8s MiB; per tab %s MiB, %.1f x the file (target at most 8): %s\n' \
    "$(mib "$opened")" "$(mib "$openedTab")" "$(awk -v t="$openedTab" -v f="$fileBytes" 'BEGIN { print t / f }')" \
    "$(verdict "$openedTab" "$tabTarget")"
printf 'after showing each:     %8s MiB; per tab %s MiB, %.1f x the file (target at most 8): %s\n' \
    "$(mib "$shownAgain")" "$(mib "$shownTab")" "$(awk -v t="$shownTab" -v f="$fileBytes" 'BEGIN { print t / f }')" \
    "$(verdict "$shownTab" "$tabTarget")"
bound=$((2 * before > before + 64 * 1048576 ? 2 * before : before + 64 * 1048576))
printf 'after closing:          %8s MiB, at most %s MiB: %s\n' "$(mib "$afterClose")" "$(mib "$bound")" \
    "$(verdict "$afterClose" "$bound")"
printf '5 s after closing:      %8s MiB, at most %s MiB: %s\n' "$(mib "$settled")" "$(mib "$bound")" \
    "$(verdict "$settled" "$bound")"

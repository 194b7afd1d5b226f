#!/usr/bin/env bash
# Times how long the window leaves keys unanswered when a change of the whole text of a 50 MiB tab
# (some 771,000 lines) is undone and redone, on a private X display (Xvfb with openbox). The window
# opens the file; once it is idle the key-timing module (quorvane-key-timing, loaded with
# LD_PRELOAD) presses Ctrl+A and x, then Ctrl+Z, then Shift+Ctrl+Z, sending a key every 50 ms and
# noting how long the window takes to take each, until the process is idle after each step. Prints
#   edit-keys <n> <median ms> <longest ms> undo-keys ... redo-keys ...
# then the longest key wait of the undo and of the redo against the target: no key waits more than
# 100 ms. PROFILE=<folder> records the window's process with perf (perf.data there; PROFILE_CALLS
# and PROFILE_RATE set perf's --call-graph and -F) and writes each key that waited over 100 ms to
# slow.txt there.
#
#   Benchmarks/whole-text-undo.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-key-timing there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=key-timing-build.sh
source "$root/Benchmarks/key-timing-build.sh"

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 180
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

python3 - "$work/big.txt" <<'PY'
import random, sys
random.seed(771012)
words = ["lorem", "ipsum", "dolor", "sit", "amet", "window", "editor", "buffer", "layout", "paint", "tab"]
size, parts, length = 50 * 1024 * 1024, [], 0
while length < size:
    line = " ".join(random.choice(words) for _ in range(11))
    parts.append(line)
    length += len(line) + 1
open(sys.argv[1], "w").write("\n".join(parts)[:size])
PY

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "-") print "no figure"; else if (v + 0 <= t + 0) print "met"; else print "MISSED" }'; }
field() { awk -v k="$1" -v n="${2:-1}" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + n); exit } }' "$work/result"; }

profile=()
errors=/dev/null
if [ -n "${PROFILE:-}" ]; then
    mkdir -p "$PROFILE"
    profile=(perf record -q --call-graph "${PROFILE_CALLS:-fp}" -k CLOCK_MONOTONIC -F "${PROFILE_RATE:-999}"
        -o "$PROFILE/perf.data" --)
    errors="$PROFILE/slow.txt"
fi
QUORVANE_KEY_TIMING="$work/result" QUORVANE_KEY_TIMING_UNDO=1 LD_PRELOAD="$hook" QUORVANE_KEY_TIMING_SLOW=100 \
    timeout 900 "${profile[@]}" "$quorvane" --file "$work/big.txt" </dev/null >/dev/null 2>"$errors" || true
[ -f "$work/result" ] || echo "no result" >"$work/result"
cat "$work/result"
for step in undo-keys redo-keys; do
    longest="$(field "$step" 3)"
    printf 'target: longest key of %s %s ms, at most 100: %s\n' "${step%-keys}" "$longest" "$(verdict "$longest" 100)"
done

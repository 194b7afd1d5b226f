#!/usr/bin/env bash
# Times, in one run, Quorvane and gedit opening the same three texts on a private X display
# (Xvfb with openbox): a 16 MiB - 1 byte text of short lines (just under the launch's deferred
# load), a 5 MB single line without a break opportunity, and a 1 MB text. For each it prints the
# time until the window maps and until it shows text, and the longest of 20 keystrokes until the
# window shows the typed character, then the ratio of the launch-to-paint times (ours / gedit's).
# Targets: 16 MiB launch-to-paint at most 1.5 x gedit's; no keystroke slower than 50 ms.
#
#   Benchmarks/quorvane-vs-gedit.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-paint-probe there when missing. Needs Xvfb, openbox (scripts/setup) and gedit, which
# scripts/setup does not install (some 35 GTK packages for one benchmark): install it by hand
# with `apt-get install --no-install-recommends gedit`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
keys=20

quorvane="$build/Sources/Quorvane/quorvane"
probe="$build/Benchmarks/QuorvaneBenchmarks/quorvane-paint-probe"
if [ ! -x "$quorvane" ] || [ ! -x "$probe" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane quorvane-paint-probe >/dev/null
fi
for tool in Xvfb openbox xdotool gedit; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see the header of $0)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 140
export XDG_CACHE_HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(19)
words = ["lorem", "ipsum", "dolor", "sit", "amet", "window", "editor", "buffer", "layout", "paint", "tab"]
def text(size):
    parts, length = [], 0
    while length < size:
        line = " ".join(random.choice(words) for _ in range(12))
        parts.append(line)
        length += len(line) + 1
    return ("\n".join(parts))[:size]
open(f"{work}/text-16MiB.txt", "w").write(text(16 * 1024 * 1024 - 1))
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
open(f"{work}/line-5MB.txt", "w").write("".join(random.choice(alphabet) for _ in range(5_000_000)))
open(f"{work}/text-1MB.txt", "w").write(text(1_000_000))
PY

# run NAME PROGRAM ARGUMENTS...: one probe run, its line prefixed with the name.
run() {
    local name="$1"
    shift
    local line
    line="$("$probe" "$keys" -- "$@" 2>/dev/null || true)"
    echo "$line" >"$work/last"
    printf '%-9s %s\n' "$name" "$line"
}
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }' "$work/last"; }
longest_key() { awk '{ m = 0; on = 0; for (i = 1; i <= NF; i++) { if (on && $i + 0 > m) m = $i + 0; if ($i == "keys") on = 1 } print m }' "$work/last"; }

for file in text-16MiB.txt line-5MB.txt text-1MB.txt; do
    echo "== $file (milliseconds from start: map, paint; then each keystroke)"
    run quorvane "$quorvane" --ephemeral-session --input-file "$work/$file"
    ours_paint="$(field paint)"
    ours_key="$(longest_key)"
    run gedit gedit --standalone "$work/$file"
    peer_paint="$(field paint)"
    peer_key="$(longest_key)"
    if [ -n "$ours_paint" ] && [ -n "$peer_paint" ]; then
        awk -v o="$ours_paint" -v p="$peer_paint" -v ok="$ours_key" -v pk="$peer_key" \
            'BEGIN { printf "paint ratio %.2f (quorvane / gedit); longest keystroke quorvane %d ms, gedit %d ms\n", o / p, ok, pk }'
    else
        echo "paint ratio: a run timed out"
    fi
done

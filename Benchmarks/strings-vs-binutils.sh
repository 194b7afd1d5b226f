#!/usr/bin/env bash
# Times the printable-strings view (its extraction and its list model, offscreen, as a whole
# process: quorvane-strings-probe) against binutils' `strings -n 6` on one generated file of mixed
# binary and text, in one run, and prints the ratio (ours / strings; target 2 or less). Also prints
# the longest pause of the view's main thread during the extraction as a share of the whole
# (target 0.1 or less). Each time is the best of 3 runs.
#
#   Benchmarks/strings-vs-binutils.sh [megabytes]    (default: 100)
#
# Uses the README's build (build/release, or BUILD_DIR), configured and built here when the probe
# is missing. Needs binutils (strings), python3 and awk.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
size="${1:-100}"
repeats=3

probe="$build/Benchmarks/QuorvaneBenchmarks/quorvane-strings-probe"
if [ ! -x "$probe" ]; then
    [ -d "$build" ] || (cd "$root" && cmake --preset release >/dev/null)
    cmake --build "$build" --target quorvane-strings-probe >/dev/null
fi
for peer in strings python3 awk; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
input="$work/mixed-$size.bin"
# Blocks of random bytes with runs of readable text between them, the same every run.
python3 - "$input" "$size" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
rng = random.Random(26)
words = b"the quick brown fox jumps over lazy dogs while config values load from /usr/share/data".split()
with open(path, "wb") as out:
    left = megabytes * 1024 * 1024
    while left > 0:
        block = rng.randbytes(rng.randint(2000, 60000))
        text = b" ".join(rng.choice(words) for _ in range(rng.randint(3, 40))) + b"\0"
        chunk = (block + text)[:left]
        out.write(chunk)
        left -= len(chunk)
PY

# shellcheck source=peer-timing.sh
source "$root/Benchmarks/peer-timing.sh"

ours="$(best_time /dev/null "$probe" "$input")"
theirs="$(best_time /dev/null strings -n 6 "$input")"
stall="$(QT_QPA_PLATFORM=offscreen "$probe" "$input" 2>/dev/null)"
printf '%-12s %9s   %-12s %9s   %s\n' input ours peer "peer's" "ours/peer"
printf '%-12s %7s s   %-12s %7s s   %5.2f (target <= 2)\n' "$size MB mixed" "$ours" "strings -n 6" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
echo "main thread: $stall (target stall_share <= 0.1)"

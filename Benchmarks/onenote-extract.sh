#!/usr/bin/env bash
# Times OneNote extraction with korvid-parse, release build, in one run. No OneNote reader is
# packaged for this platform, so there is no peer: the figures stand against their targets.
#   - the three real sections, each extracted many times: MB/s for extract alone and for extract
#     plus the HTML page;
#   - a section of about 100 MB (half images, half text pages) from the section generator:
#     extract time (target under 5 s) and peak RSS (target under twice the file), and the peak
#     of the HTML page.
#
#   Benchmarks/onenote-extract.sh [megabytes]    (default: 100)
#
# Uses build/release (or BUILD_DIR) and builds what it needs there. Needs GNU time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
megabytes="${1:-100}"
tools="$build/Benchmarks/KorvidKitBenchmarks"
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target korvid-parse make-onenote-section >/dev/null
command -v /usr/bin/time >/dev/null || { echo "missing GNU time: run scripts/setup" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
rate() { awk -v bytes="$1" -v runs="$2" -v t="$3" 'BEGIN { printf "%.1f", bytes * runs / t / 1048576 }'; }

runs=500
for fixture in "$root"/Tests/Fixtures/onenote/*.one; do
    size=$(stat -c %s "$fixture")
    extract=$("$tools/korvid-parse" --content "$fixture" $runs 2>&1 >/dev/null | awk '/^seconds/ { print $2 }')
    page=$("$tools/korvid-parse" --html "$fixture" $runs 2>&1 >/dev/null | awk '/^seconds/ { print $2 }')
    printf '%-32s %7d bytes  extract %7s MB/s  extract+page %7s MB/s  (%d runs in one process)\n' \
        "$(basename "$fixture")" "$size" "$(rate "$size" $runs "$extract")" "$(rate "$size" $runs "$page")" $runs
done

section="$work/large.one"
"$tools/make-onenote-section" "$section" "$megabytes"
size=$(stat -c %s "$section")
measure() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tools/korvid-parse" "$1" "$section" >"$work/out" 2>/dev/null
    read -r seconds user system kilobytes <"$work/time"
    echo "$seconds $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') $kilobytes"
}
read -r seconds cpu kilobytes <<<"$(measure --content)"
printf 'generated section %d MB: extract %s s (%s s CPU; target < 5 s), peak RSS %d MB = %.2f x file (target < 2), %s\n' \
    $((size / 1048576)) "$seconds" "$cpu" $((kilobytes / 1024)) "$(awk -v k="$kilobytes" -v s="$size" 'BEGIN { print k * 1024 / s }')" \
    "$(cat "$work/out")"
read -r seconds cpu kilobytes <<<"$(measure --html)"
printf 'generated section %d MB: extract + HTML page %s s (%s s CPU), peak RSS %d MB = %.2f x file, %s\n' \
    $((size / 1048576)) "$seconds" "$cpu" $((kilobytes / 1024)) "$(awk -v k="$kilobytes" -v s="$size" 'BEGIN { print k * 1024 / s }')" \
    "$(cat "$work/out")"

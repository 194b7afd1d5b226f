#!/usr/bin/env bash
# Times hostile searches on a generated index of 700 sections (7,000 pages), each query in a
# process of its own with a time-out, so that a query that never ends still gives a line. The
# target: every query up to 10 KB ends, with hits or a clear error, within 2 s.
#
#   Benchmarks/search-hostile-queries.sh [time-out seconds]    (default: 120)
#
# Uses build/release (or BUILD_DIR) and builds hostile-search-bench there. The index is kept in
# $TMPDIR/korvid-hostile-search between runs; delete the folder to write it again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
limit="${1:-120}"
[ -d "$build" ] || cmake --preset release >/dev/null
cmake --build "$build" --target hostile-search-bench >/dev/null
tool="$build/Benchmarks/KorvidKitBenchmarks/hostile-search-bench"

folder="${TMPDIR:-/tmp}/korvid-hostile-search"
mkdir -p "$folder"
# Writes the index when it is missing and lists the query names.
names=$("$tool" "$folder" --list)
while IFS= read -r name; do
    if ! timeout "$limit" "$tool" "$folder" "$name"; then
        printf '%-24s %19s  did not end within %s s\n' "$name" "" "$limit"
    fi
done <<<"$names"

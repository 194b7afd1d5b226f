#!/usr/bin/env bash
# What a launch costs to refuse an input that never ends: it reads up to its 256 MiB limit and one
# byte more, then exits 2 with "Larger than 256 MiB". Each launch runs on the offscreen platform,
# where no launch alert shows, with its standard input on /dev/zero:
#   path     quorvane /dev/stdin          (a path to the launch's own descriptor)
#   stdin    quorvane --input-stdin
# For each it prints
#   <name> <seconds> <peak resident MiB>
# then the peak against the target: at most twice the limit, and the read as quick as the copy of
# the same bytes by head(1) into a pipe, or 2 s above it.
#
#   Benchmarks/launch-endless-input.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home"
export QT_QPA_PLATFORM=offscreen

limitMiB=256
# Runs the command with /dev/zero on standard input; prints "<seconds> <peak KiB> <status>".
measure() {
    local status=0
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" </dev/zero >/dev/null 2>"$work/error" || status=$?
    echo "$(cat "$work/time" | tail -1) $status"
}

read -r peerSeconds _ _ < <(measure bash -c "head -c $((limitMiB * 1048576 + 1)) | cat >/dev/null")
echo "peer: head -c ${limitMiB}MiB+1 | cat  ${peerSeconds} s"
verdict=0
for name in path stdin; do
    case "$name" in
    path) arguments=(/dev/stdin) ;;
    stdin) arguments=(--input-stdin) ;;
    esac
    read -r seconds peak status < <(measure "$quorvane" "${arguments[@]}")
    peakMiB=$((peak / 1024))
    printf '%-6s %6s s %6d MiB  (exit %s: %s)\n' "$name" "$seconds" "$peakMiB" "$status" \
        "$(head -1 "$work/error")"
    [ "$status" = 2 ] || { echo "  expected exit 2"; verdict=1; }
    [ "$peakMiB" -le $((2 * limitMiB)) ] || { echo "  peak above twice the limit"; verdict=1; }
    awk -v s="$seconds" -v p="$peerSeconds" 'BEGIN { exit !(s <= p + 2) }' \
        || { echo "  more than 2 s slower than the peer"; verdict=1; }
done
exit "$verdict"

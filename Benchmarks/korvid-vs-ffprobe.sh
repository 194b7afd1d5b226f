#!/usr/bin/env bash
# Times, in one run, the format engine parsing a transport stream and an MP4 file that ffmpeg
# writes, against ffprobe reading the same files, and prints the ratios (ours / ffprobe's; below 1
# means we are faster) and each side's peak memory beside the file size.
#
#   Benchmarks/korvid-vs-ffprobe.sh [megabytes]    (default: 200)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds korvid-parse there when it is
# missing. Needs ffmpeg, ffprobe and GNU time (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
megabytes="${1:-200}"

tool="$build/Benchmarks/KorvidKitBenchmarks/korvid-parse"
if [ ! -x "$tool" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target korvid-parse >/dev/null
fi
for peer in ffmpeg ffprobe /usr/bin/time; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A noisy picture at a high bit rate reaches the size quickly; 40 Mbit/s is 5 MB a second.
seconds=$(( megabytes / 5 + 1 ))
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
    -f lavfi -i "sine=d=$seconds" -c:v mpeg4 -b:v 40M -minrate 40M -maxrate 40M -bufsize 8M -c:a aac \
    "$work/input.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$work/input.mp4" -c copy -f mpegts "$work/input.ts"

# measure COMMAND...: "seconds peak-kilobytes" of one run.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    cat "$work/time"
}

# compare LABEL FILE SPEC PEER-ARGUMENTS...
compare() {
    local label="$1" file="$2" spec="$3"
    shift 3
    local ours peer
    ours="$(measure "$tool" "$file" "$spec")"
    peer="$(measure ffprobe -v error "$@" "$file")"
    awk -v label="$label" -v size="$(stat -c %s "$file")" -v ours="$ours" -v peer="$peer" -v args="$*" 'BEGIN {
        split(ours, o, " "); split(peer, p, " ")
        printf "%-4s %7.1f MB   ours %7.2f s %7.1f MB peak (%.2fx file)   ffprobe %s %7.2f s %7.1f MB peak   time ratio %5.2f\n",
            label, size / 1e6, o[1], o[2] / 1024, o[2] * 1024 / size, args, p[1], p[2] / 1024,
            (p[1] > 0 ? o[1] / p[1] : 0) }'
}

compare ts "$work/input.ts" ts -show_packets
compare mp4 "$work/input.mp4" mp4 -show_format -show_streams

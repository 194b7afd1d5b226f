#!/usr/bin/env bash
# Renders the same files with two builds of the format engine, in every output format, and
# reports any difference: a check that a change to the engine leaves every result as it was.
#
#   Benchmarks/korvid-render-diff.sh BASE-BUILD-DIR [FILE ...]
#
# Compares korvid-parse of BASE-BUILD-DIR (say, a release build of main) with the one of this
# build (build/release, or BUILD_DIR). Without files it makes its own with ffmpeg (a transport
# stream with a timed-ID3 stream, a plain and a fragmented MP4, a PNG, an MP3 with an ID3 tag,
# each also cut short) and adds the OneNote fixtures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
base="${1:?usage: korvid-render-diff.sh BASE-BUILD-DIR [FILE ...]}"
shift
ours="$build/Benchmarks/KorvidKitBenchmarks/korvid-parse"
theirs="$base/Benchmarks/KorvidKitBenchmarks/korvid-parse"
[ -x "$ours" ] || cmake --build "$build" --target korvid-parse >/dev/null
[ -x "$theirs" ] || { echo "no korvid-parse in $base" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    ff() { ffmpeg -hide_banner -loglevel error -y -threads 1 "$@"; }
    av=(-f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" -f lavfi -i "sine=d=3")
    ff "${av[@]}" -c:v mpeg4 -c:a aac "$work/plain.mp4"
    ff -i "$work/plain.mp4" -c copy -movflags frag_keyframe+empty_moov "$work/fragmented.mp4"
    printf 'ID3\x04\x00\x00\x00\x00\x00\x17TIT2\x00\x00\x00\x0d\x00\x00\x03Hello, ID3!\x00' >"$work/tag.id3"
    ff "${av[@]}" -f data -i "$work/tag.id3" -map 0 -map 1 -map 2 -c:v mpeg4 -c:a aac -c:d copy \
        -f mpegts "$work/stream.ts" 2>/dev/null || ff "${av[@]}" -c:v mpeg4 -c:a aac -f mpegts "$work/stream.ts"
    ff -f lavfi -i "testsrc2=size=64x48" -frames:v 1 "$work/picture.png"
    ff -f lavfi -i "sine=d=1" -metadata title="A title" -id3v2_version 4 "$work/tone.mp3"
    for made in plain.mp4 fragmented.mp4 stream.ts picture.png tone.mp3; do
        size="$(stat -c %s "$work/$made")"
        head -c $((size * 2 / 3)) "$work/$made" >"$work/cut-$made"
        files+=("$work/$made" "$work/cut-$made")
    done
    files+=("$root"/Tests/Fixtures/onenote/*.one)
fi

differences=0
for file in "${files[@]}"; do
    for format in tree json markdown html; do
        "$theirs" --render "$format" "$file" >"$work/theirs" 2>"$work/theirs.error" || true
        "$ours" --render "$format" "$file" >"$work/ours" 2>"$work/ours.error" || true
        if cmp -s "$work/theirs" "$work/ours" && cmp -s "$work/theirs.error" "$work/ours.error"; then
            printf 'same       %-8s %s (%s bytes)\n' "$format" "$(basename "$file")" "$(stat -c %s "$work/ours")"
        else
            printf 'DIFFERENT  %-8s %s\n' "$format" "$file"
            differences=$((differences + 1))
        fi
    done
done
[ "$differences" -eq 0 ] && echo "every rendering is the same" || { echo "$differences renderings differ"; exit 1; }

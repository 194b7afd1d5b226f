# Sourced by the key-timing scripts after they set `root`: finds (or builds) quorvane and the
# key-timing module in the README's build (build/release, or BUILD_DIR) and checks the desktop's
# tools. Sets `build`, `quorvane` and `hook`.
build="${BUILD_DIR:-$root/build/release}"
quorvane="$build/Sources/Quorvane/quorvane"
hook="${KEY_TIMING:-$build/Benchmarks/QuorvaneBenchmarks/libquorvane-key-timing.so}"
if [ ! -x "$quorvane" ] || [ ! -f "$hook" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane quorvane-key-timing >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see the header of $0)" >&2; exit 1; }
done

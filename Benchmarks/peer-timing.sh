# Shared by the *-vs-peers.sh scripts; sourced, not run.

# best_time INPUT COMMAND...: the shortest wall time in seconds of $repeats runs of the command
# with INPUT on standard input and its output discarded; stops the script when a run fails.
best_time() {
    local input="$1" best="" start end elapsed
    shift
    for ((run = 0; run < repeats; run++)); do
        start="$EPOCHREALTIME"
        "$@" <"$input" >/dev/null
        end="$EPOCHREALTIME"
        elapsed="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')"
        if [ -z "$best" ] || awk -v a="$elapsed" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best="$elapsed"
        fi
    done
    echo "$best"
}

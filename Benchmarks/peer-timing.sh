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

# best_pair RUNS INPUT OUR-COMMAND... -- PEER-COMMAND...: "ours peer ours-peak-kB peer-peak-kB",
# the shortest wall times (seconds) and largest peak resident sizes of RUNS runs of each side,
# the two sides taking turns so that load on a shared machine falls on both alike. INPUT goes to
# standard input ("-" for none); output is discarded; stops the script when a run fails.
best_pair() {
    local runs="$1" input="$2"
    shift 2
    local ours=() peer=() seen=0 word
    for word in "$@"; do
        if [ "$seen" -eq 0 ] && [ "$word" = "--" ]; then seen=1; continue; fi
        if [ "$seen" -eq 0 ]; then ours+=("$word"); else peer+=("$word"); fi
    done
    local best_ours="" best_peer="" peak_ours=0 peak_peer=0 run side elapsed peak
    for ((run = 0; run < runs; run++)); do
        for side in ours peer; do
            local -n command="$side"
            local start="$EPOCHREALTIME"
            if [ "$input" = "-" ]; then
                /usr/bin/time -f %M -o "$work/peak" "${command[@]}" </dev/null >/dev/null
            else
                /usr/bin/time -f %M -o "$work/peak" "${command[@]}" <"$input" >/dev/null
            fi
            elapsed="$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.4f", e - s }')"
            peak="$(tail -n 1 "$work/peak")"
            if [ "$side" = ours ]; then
                best_ours="$(awk -v a="$elapsed" -v b="$best_ours" 'BEGIN { print (b == "" || a < b) ? a : b }')"
                [ "$peak" -gt "$peak_ours" ] && peak_ours="$peak"
            else
                best_peer="$(awk -v a="$elapsed" -v b="$best_peer" 'BEGIN { print (b == "" || a < b) ? a : b }')"
                [ "$peak" -gt "$peak_peer" ] && peak_peer="$peak"
            fi
            unset -n command
        done
    done
    echo "$best_ours $best_peer $peak_ours $peak_peer"
}

# target_row WORK PEER TARGET "ours peer ours-peak peer-peak": one line of the targets table.
target_row() {
    awk -v work="$1" -v peer="$2" -v target="$3" -v figures="$4" 'BEGIN {
        split(figures, f, " "); ratio = f[2] > 0 ? f[1] / f[2] : 0
        printf "%-34s %-36s %8.3f s %8.3f s %6.2f  <= %-4s %-7s %7.1f MB\n", work, peer, f[1], f[2], ratio,
            target, (ratio <= target ? "met" : "NOT MET"), f[3] / 1024 }'
}

target_header() {
    printf '%-34s %-36s %10s %10s %6s  %-7s %-7s %10s\n' work peer ours peer ratio target "" "our peak"
}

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

# best_pair RUNS INPUT OUR-COMMAND... -- PEER-COMMAND...: "ours peer ours-peak-kB peer-peak-kB
# ours-cpu peer-cpu": the shortest wall times (seconds), the largest peak resident sizes and the
# shortest processor times (user and system seconds) of RUNS runs of each side, the two sides
# taking turns so that load on a shared machine falls on both alike. INPUT goes to standard input
# ("-" for none); output is discarded; stops the script when a run fails.
best_pair() {
    local runs="$1" input="$2"
    shift 2
    local ours=() peer=() seen=0 word
    for word in "$@"; do
        if [ "$seen" -eq 0 ] && [ "$word" = "--" ]; then seen=1; continue; fi
        if [ "$seen" -eq 0 ]; then ours+=("$word"); else peer+=("$word"); fi
    done
    local -A best=() peak=() cpu=()
    local run side elapsed
    for ((run = 0; run < runs; run++)); do
        for side in ours peer; do
            local -n command="$side"
            local start="$EPOCHREALTIME"
            if [ "$input" = "-" ]; then
                /usr/bin/time -f "%M %U %S" -o "$work/usage" "${command[@]}" </dev/null >/dev/null
            else
                /usr/bin/time -f "%M %U %S" -o "$work/usage" "${command[@]}" <"$input" >/dev/null
            fi
            elapsed="$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.4f", e - s }')"
            read -r -a usage < <(tail -n 1 "$work/usage")
            best[$side]="$(awk -v a="$elapsed" -v b="${best[$side]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')"
            peak[$side]="$(awk -v a="${usage[0]}" -v b="${peak[$side]:-0}" 'BEGIN { print (a > b) ? a : b }')"
            cpu[$side]="$(awk -v a="${usage[1]}" -v s="${usage[2]}" -v b="${cpu[$side]:-}" \
                'BEGIN { t = a + s; print (b == "" || t < b) ? t : b }')"
            unset -n command
        done
    done
    echo "${best[ours]} ${best[peer]} ${peak[ours]} ${peak[peer]} ${cpu[ours]} ${cpu[peer]}"
}

# target_row WORK PEER TARGET FIGURES: one line of the targets table, from best_pair's figures.
# The verdict goes by the wall-time ratio; the processor-time ratio stands beside it.
target_row() {
    awk -v work="$1" -v peer="$2" -v target="$3" -v figures="$4" 'BEGIN {
        split(figures, f, " "); ratio = f[2] > 0 ? f[1] / f[2] : 0; cpu = f[6] > 0 ? f[5] / f[6] : 0
        printf "%-30s %-35s %8.3f s %8.3f s %6.2f  <= %-4s %-7s  cpu %5.2f  %7.1f MB\n", work, peer, f[1], f[2],
            ratio, target, (ratio <= target ? "met" : "NOT MET"), cpu, f[3] / 1024 }'
}

target_header() {
    printf '%-30s %-35s %10s %10s %6s  %-12s  %-9s %10s\n' work peer ours peer ratio target "cpu ratio" "our peak"
}

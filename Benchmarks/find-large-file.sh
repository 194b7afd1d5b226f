#!/usr/bin/env bash
# How long the window leaves a ping unanswered, and how much memory it takes, while Find and
# Replace All work over large texts of one character, on a private X display (Xvfb with openbox):
#   find:    "(" typed into Find over 16 MiB of "(", then Escape;
#   replace: Replace All of regex a with $0$0 over 1 MiB of a, the panel's fields typed first.
# A _NET_WM_PING goes to the window every 20 ms (one outstanding); the longest answer is the longest
# time the window's thread was busy. Prints per step the longest answer in ms and the memory before
# and after, then the verdict against the targets: no answer waits more than 100 ms; Find over
# 16 MiB keeps the memory within 200 MiB of what it was.
#
#   Benchmarks/find-large-file.sh
#
# Uses the README's build (build/release, or BUILD_DIR). Needs Xvfb, openbox, xdotool and a C compiler.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
quorvane="$build/Sources/Quorvane/quorvane"
[ -x "$quorvane" ] || cmake --build "$build" --target quorvane >/dev/null

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 190
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

cc -O2 -o "$work/window-ping" -x c - -lX11 <<'C'
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
// window-ping PID OUTFILE INTERVAL_MS: pings the largest viewable window the window manager lists for
// PID, and writes one line "latency_ms" per answer.
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1e3 + t.tv_nsec / 1e6; }
static Window largest(Display* d, long pid) {
    Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False), owner = XInternAtom(d, "_NET_WM_PID", False), type;
    int format; unsigned long count, rest; unsigned char* data = NULL; Window best = 0; long area = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &rest, &data) != Success || !data)
        return 0;
    for (unsigned long i = 0; i < count; ++i) {
        Window w = ((Window*)data)[i]; unsigned char* p = NULL; unsigned long n;
        if (XGetWindowProperty(d, w, owner, 0, 1, False, XA_CARDINAL, &type, &format, &n, &rest, &p) == Success && p && n) {
            long found = *(long*)p; XWindowAttributes a;
            if (found == pid && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && (long)a.width * a.height > area) {
                area = (long)a.width * a.height; best = w;
            }
        }
        if (p) XFree(p);
    }
    XFree(data);
    return best;
}
int main(int argc, char** argv) {
    (void)argc;
    FILE* out = fopen(argv[2], "w"); int every = atoi(argv[3]);
    setvbuf(out, NULL, _IOLBF, 0);
    Display* d = XOpenDisplay(NULL);
    Window w = largest(d, atol(argv[1]));
    if (!w) return 1;
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), ping = XInternAtom(d, "_NET_WM_PING", False);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, StructureNotifyMask);
    for (unsigned long serial = 1;; ++serial) {
        XEvent e = { 0 };
        e.xclient.type = ClientMessage; e.xclient.window = w; e.xclient.message_type = protocols;
        e.xclient.format = 32; e.xclient.data.l[0] = ping; e.xclient.data.l[1] = serial; e.xclient.data.l[2] = w;
        XSendEvent(d, w, False, NoEventMask, &e); XFlush(d);
        double sent = now();
        for (;;) {
            while (XPending(d)) {
                XEvent r; XNextEvent(d, &r);
                if (r.type == ClientMessage && r.xclient.message_type == protocols && (unsigned long)r.xclient.data.l[1] == serial)
                    goto answered;
            }
            struct pollfd p = { ConnectionNumber(d), POLLIN, 0 }; poll(&p, 1, 5);
        }
    answered:
        fprintf(out, "%.1f\n", now() - sent);
        double rest = every - (now() - sent);
        if (rest > 0) usleep((useconds_t)(rest * 1000));
    }
}
C

python3 - "$work" <<'PY'
import sys
open(sys.argv[1] + "/parens.txt", "w").write("(" * (16 * 1024 * 1024))
open(sys.argv[1] + "/letters.txt", "w").write("a" * (1024 * 1024))
PY

longest() { sort -n "$1" | tail -1; }
results=()

# measure NAME FILE KEYS...: opens the file, pings while the keys are pressed, until idle again.
measure() {
    local name="$1" file="$2"
    shift 2
    # A home of its own, so the window restores no tab of the step before.
    mkdir -p "$work/$name-home"
    chmod 700 "$work/$name-home"
    HOME="$work/$name-home" XDG_CONFIG_HOME="$work/$name-home" XDG_DATA_HOME="$work/$name-home" \
        XDG_RUNTIME_DIR="$work/$name-home" "$quorvane" --file "$file" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    idle
    local win before after
    win="$(window)"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    before="$(rss)"
    "$work/window-ping" "$pid" "$work/$name.pings" 20 &
    local pinger=$!
    pids+=("$pinger")
    sleep 0.5
    for step in "$@"; do
        # shellcheck disable=SC2086
        xdotool ${step//%w/$win}
        sleep 0.5
    done
    idle
    after="$(rss)"
    kill "$pinger" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf '%s: longest answer %s ms, memory %s MiB before, %s MiB after\n' "$name" \
        "$(longest "$work/$name.pings")" "$(mib "$before")" "$(mib "$after")"
    results+=("$name $(longest "$work/$name.pings") $before $after")
}

# The panel's controls by their place in the window (the window opens at its default size): the
# Replace field, the Regex switch and the Replace All button.
replaceField="mousemove --window %w 594 179 click 1"
regexSwitch="mousemove --window %w 403 210 click 1"
replaceAll="mousemove --window %w 675 241 click 1"
measure find "$work/parens.txt" "key ctrl+f" "type (" "key Escape"
measure replace "$work/letters.txt" "key ctrl+f" "type a" "$replaceField" "type \$0\$0" "$regexSwitch" "$replaceAll"

for line in "${results[@]}"; do
    read -r name ms before after <<<"$line"
    awk -v n="$name" -v ms="$ms" -v b="$before" -v a="$after" 'BEGIN {
        printf "target: %s longest answer %s ms, at most 100: %s\n", n, ms, (ms + 0 <= 100 ? "met" : "MISSED")
        if (n == "find") printf "target: find memory +%.0f MiB, at most 200: %s\n", (a - b) / 1048576, ((a - b) / 1048576 <= 200 ? "met" : "MISSED")
    }'
done

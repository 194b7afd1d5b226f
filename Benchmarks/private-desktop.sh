# Shared by the scripts that time windows; sourced, not run.
#
# Makes $work (removed on exit) and a private home in $work/home, starts Xvfb on the first free
# display from $1 with openbox on it, and exports DISPLAY. Processes added to $pids are killed on
# exit. Needs Xvfb, openbox and xdotool.
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display="$1"
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Settings, sessions and sockets stay in the work folder.
mkdir -p "$work/home"
chmod 700 "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_RUNTIME_DIR="$work/home"

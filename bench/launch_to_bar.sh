#!/usr/bin/env bash
# From `tavrin` to the capture bar on the screen, timed from outside as a person starting it from the desktop's
# menu would wait, on the X server named by $DISPLAY (run inside scripts/test-env). Each launch is a new process;
# the first runs of a kind use a fresh home, the later ones the home the first left behind (settings, library,
# caches). Printed per launch: the time until a window named "Tavrin" is mapped (xdotool --onlyvisible), and the
# start-up log's marks of that launch; then the median of each kind. The load is printed first and last.
# Usage: bench/launch_to_bar.sh [build folder] [launches of each kind]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
app="$build/src/tavrin"
[ -x "$app" ] || { echo "launch_to_bar.sh: $app is not built" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "launch_to_bar.sh: needs xdotool" >&2; exit 1; }
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
export QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES=app.tavrin.recorder.startup.debug=true

work=$(mktemp -d /tmp/tavrin-launch.XXXXXX)
pid=""
stop() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=""
}
trap 'stop; rm -rf "$work"' EXIT

barShown() { xdotool search --onlyvisible --name '^Tavrin$' >/dev/null 2>&1; }

# One launch with the given home; prints and appends its time in ms to the file named.
launch() {
    local home=$1 kind=$2 times=$3
    mkdir -p "$home"
    local start
    start=$EPOCHREALTIME
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        "$app" >"$work/log" 2>&1 &
    pid=$!
    local deadline=$((SECONDS + 20))
    until barShown; do
        [ $SECONDS -lt $deadline ] || { echo "launch_to_bar.sh: the bar never showed" >&2; tail -5 "$work/log" >&2; exit 1; }
        sleep 0.002
    done
    local ms
    ms=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
    echo "$ms" >>"$times"
    printf '%-5s launch -> capture bar on the screen: %s ms\n' "$kind" "$ms"
    sleep 1
    grep -o 'startup: .*' "$work/log" | sed 's/^/        /' || true
    stop
    sleep 0.5
}

median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

for i in $(seq "$runs"); do
    launch "$work/fresh$i" fresh "$work/fresh.times"
done
used="$work/used"
launch "$used" first "$work/first.times"
for i in $(seq "$runs"); do
    launch "$used" used "$work/used.times"
done
echo "median: fresh home $(median "$work/fresh.times") ms, used home $(median "$work/used.times") ms"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

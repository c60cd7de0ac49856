#!/usr/bin/env bash
# A screenshot of an area with Tavrin, timed from outside as a black box on the X server named by $DISPLAY (run
# inside scripts/test-env). xdotool drags the area (the screen less 40 pixels on each side) a moment after the picker
# was asked for, and each shot is timed from the release of the button to:
#   shown  the window showing the shot ("Screenshots") is mapped;
#   copy   the clipboard offers image/png (xclip);
#   save   a new PNG file is complete in the library's folder.
# Every step runs in a process started for it with a home of its own, so its first shot is the first of a process;
# the later shots follow in the same process. Printed per step: the first shot, the median and the slowest of the
# later ones, and the resident memory of the process idle after its start, before any shot. The load is printed
# first and last.
# Usage: bench/screenshot_outside.sh [build folder] [later shots]
set -euo pipefail
build=${1:-build}
later=${2:-5}
app="$build/src/tavrin"
[ -x "$app" ] || { echo "screenshot_outside.sh: $app is not built" >&2; exit 1; }
for tool in xdotool xclip; do
    command -v "$tool" >/dev/null || { echo "screenshot_outside.sh: needs $tool" >&2; exit 1; }
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
# Tavrin shows real windows on the X server (scripts/test-env names the offscreen platform for tests).
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d /tmp/tavrin-screenshot-outside.XXXXXX)
pid=""
stop() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=""
}
cleanup() {
    stop
    rm -rf "$work"
}
trap cleanup EXIT

read -r width height < <(xdotool getdisplaygeometry)
now() { echo "$EPOCHREALTIME"; }
since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.1f", (end - start) * 1000 }'; }
# Waits up to ten seconds for a command to succeed; false when it never did.
await() {
    local deadline=$((SECONDS + 10))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.005
    done
}
residentMiB() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# The drag a person makes on a picker that was asked for a moment ago; the release's time is in $released.
drag() {
    sleep 0.6
    xdotool mousemove 40 40 mousedown 1 mousemove $((width / 2)) $((height / 2)) mousemove $((width - 40)) $((height - 40))
    sleep 0.05
    released=$(now)
    xdotool mouseup 1
}

visibleWindow() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
clipboardHasPng() { xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx 'image/png'; }
clearClipboard() { printf 'none' | xclip -selection clipboard -loops 1 >/dev/null 2>&1 & sleep 0.1; }
pngCount() { { find "$1" -name '*.png' -size +0 2>/dev/null || true; } | wc -l; }
morePngs() { [ "$(pngCount "$1")" -gt "$2" ]; }

# Waits for a step's result after the release (a window named $4, the clipboard, or more PNGs in $2 than $3) and
# adds its time to the caller's $first, or to its $times once there is a first; false when it never came.
outcome() {
    local step=$1 folder=$2 before=$3 window=$4
    case $step in
    shown) await visibleWindow "$window" ;;
    copy) await clipboardHasPng ;;
    save) await morePngs "$folder" "$before" ;;
    esac || return 1
    local ms
    ms=$(since "$released")
    if [ -z "$first" ]; then first=$ms; else times+=("$ms"); fi
}

# Prints "<tool> <step>: first … ms, later median … ms, slowest … ms" from the times given, first first.
report() {
    local name=$1 step=$2 first=$3
    shift 3
    printf '%s\n' "$@" | sort -n | awk -v name="$name" -v step="$step" -v first="$first" \
        '{ t[NR] = $1 } END { printf "%-8s %-5s first %7.1f ms   later median %7.1f ms, slowest %7.1f ms (%d)\n",
            name, step, first, t[int((NR + 1) / 2)], t[NR], NR }'
}

# One Tavrin process for one step: the after-capture option set in its own settings file, the hot key of the area
# screenshot (Ctrl+Alt+Shift+S) pressed for each shot.
tavrin() {
    local step=$1 after
    case $step in
    shown) after=openInEditor ;;
    copy) after=copyToClipboard ;;
    save) after=saveOnly ;;
    esac
    local home="$work/tavrin-$step"
    mkdir -p "$home/.config/Tavrin"
    printf '[General]\nscreenshotOptions="@ByteArray({\\"timer\\":0,\\"hideCursor\\":true,\\"afterCapture\\":\\"%s\\"})"\n' \
        "$after" \
        >"$home/.config/Tavrin/Tavrin.conf"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$app" >"$work/tavrin-$step.log" 2>&1 &
    pid=$!
    sleep 3
    local idle
    idle=$(residentMiB "$pid")
    local raw="$home/.local/share/Tavrin/Library/Screenshots"
    local times=() first="" before
    for shot in $(seq 0 "$later"); do
        [ "$step" = copy ] && clearClipboard
        before=$(pngCount "$raw")
        xdotool key ctrl+alt+shift+s
        drag
        outcome "$step" "$raw" "$before" '^Screenshots$' ||
            { echo "tavrin $step: shot $shot never came" >&2; tail -5 "$work/tavrin-$step.log" >&2; stop; return 1; }
        if [ "$step" = shown ]; then
            # Ctrl+C with nothing selected copies the canvas and closes the window.
            xdotool search --onlyvisible --name '^Screenshots$' windowfocus --sync key ctrl+c 2>/dev/null || true
            await bash -c "! xdotool search --onlyvisible --name '^Screenshots\$' >/dev/null 2>&1" || true
        fi
        sleep 1.5
    done
    stop
    report tavrin "$step" "$first" "${times[@]}"
    echo "tavrin   idle resident memory before the first shot: $idle MiB"
}

for step in shown copy save; do
    tavrin "$step"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Opening the editor from outside: `tavrin --open` on a one-minute 1920x1080 60 fps recording (written by
# bench_EditorOpen --write-recording), timed from the moment the program is started to the log line of the
# preview's first drawn frame ("the preview drew its first frame"), both on the wall clock. (Qt's process-relative
# log time counts from the first message logged, not from the program's start.) Five runs, each a fresh process
# with a fresh home; prints each time, then the median and the slowest. Run inside scripts/test-env.
# Usage: bench/editor_open.sh [build folder]
set -euo pipefail
build=${1:-build}
writer="$build/bench/bench_EditorOpen"
app="$build/src/tavrin"
for exe in "$writer" "$app"; do
    [ -x "$exe" ] || { echo "editor_open.sh: $exe is not built" >&2; exit 1; }
done
work=$(mktemp -d /tmp/tavrin-editor-open.XXXXXX)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
bundle="$work/Minute.tavrin"
"$writer" --write-recording "$bundle" >/dev/null 2>&1
times=()
for run in 1 2 3 4 5; do
    log="$work/run$run.log"
    started=$EPOCHREALTIME
    QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category}: %{message}' HOME="$work/home$run" \
        "$app" --open "$bundle" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q "the preview drew its first frame" "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    line=$(grep -m1 "the preview drew its first frame" "$log" || true)
    if [ -z "$line" ]; then
        echo "run $run: no frame was drawn" >&2
        tail -5 "$log" >&2
        exit 1
    fi
    drawn=$(date -d "$(echo "$line" | awk '{print $1}')" +%s.%N)
    seconds=$(awk -v drawn="$drawn" -v started="$started" 'BEGIN { printf "%.3f", drawn - started }')
    echo "run $run: first drawn frame at ${seconds} s"
    times+=("$seconds")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "median %.3f s, slowest %.3f s (load %s)\n", t[int((NR + 1) / 2)], t[NR], "'"$(cut -d' ' -f1-3 /proc/loadavg)"'" }'

#!/usr/bin/env bash
# The self-test's memory: `tavrin --selftest` run once with a home and a temporary folder of its own, its
# resident memory read every 0.2 s. Prints the peak (getrusage, through /usr/bin/time), the run's time, and the
# highest resident memory seen while each check ran, named by the report line the check printed, so that a
# climb shows which phase made it (the exports stand out: x264's frames are most of an export's memory).
# Goal: a peak under 600 MiB. Run inside scripts/test-env. A run that fails prints its status and the ends of its
# log and report; with KEEP set, the run's folder (home, report, log, samples) is kept and named at the end.
# Usage: [KEEP=1] bench/selftest_memory.sh [build folder]
set -euo pipefail
build=${1:-build}
app="$build/src/tavrin"
[ -x "$app" ] || { echo "selftest_memory.sh: $app is not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "selftest_memory.sh: /usr/bin/time is not installed" >&2; exit 1; }
work=$(mktemp -d /tmp/tavrin-selftest-memory.XXXXXX)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    if [ -n "${KEEP:-}" ]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp" \
    /usr/bin/time -f "%M %e" -o "$work/time" "$app" --selftest >"$work/report" 2>"$work/log" &
pid=$!
# The samples: lines of the report so far and the resident KiB of tavrin (the child of time).
while kill -0 "$pid" 2>/dev/null; do
    child=$(pgrep -P "$pid" | head -1 || true)
    if [ -n "$child" ]; then
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$child/status" 2>/dev/null || true)
        [ -n "$rss" ] && echo "$(wc -l <"$work/report") $rss" >>"$work/samples"
    fi
    sleep 0.2
done
status=0
wait "$pid" || status=$?
pid=""
if [ "$status" -ne 0 ] || ! grep -q "all self-tests passed" "$work/report"; then
    echo "selftest_memory.sh: the self-test did not pass (status $status)" >&2
    tail -5 "$work/log" >&2
    tail -5 "$work/report" >&2
    exit 1
fi
# Per check: the report line it printed (the line after the samples' count) and the highest sample.
awk 'NR == FNR { line[FNR] = $0; next }
     { if ($2 > peak[$1]) peak[$1] = $2; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
     END { for (i = 1; i <= n; ++i) { k = order[i]; printf "%6.0f MiB  %s\n", peak[k] / 1024, line[k + 1] } }' \
    "$work/report" "$work/samples"
read -r peak seconds <"$work/time"
printf 'peak %.0f MiB in %s s (goal: under 600 MiB)\n' "$(echo "$peak / 1024" | bc -l)" "$seconds"

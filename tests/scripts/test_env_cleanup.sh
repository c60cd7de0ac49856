#!/usr/bin/env bash
# scripts/test-env must stop the Xvfb and PulseAudio processes it started, whether the command passes, fails
# or is killed; and a test program killed inside it (as on a timeout) takes its own session bus along.
# usage: test_env_cleanup.sh BUS_TEST_PROGRAM (one with the bus test below)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
bus_program=$1
bus_test="ExportSheetReveal.ASlowFileManagerLeavesTheInterfaceFree"
status=0

check_run() { # $1: name, $2: command run inside the environment
    local pids
    pids=$("$root/scripts/test-env" bash -c \
        'echo "$TAVRIN_TEST_PULSE_PID $TAVRIN_TEST_XVFB_PID $TAVRIN_TEST_RUNTIME"; '"$2" 2>/dev/null | head -n1)
    read -r pulse xvfb runtime <<<"$pids"
    if [ -z "$pulse" ] || [ -z "$xvfb" ]; then
        echo "FAIL $1: could not see the environment's processes ($pids)"; status=1; return
    fi
    sleep 0.2
    for pid in $pulse $xvfb; do
        if kill -0 "$pid" 2>/dev/null; then echo "FAIL $1: process $pid still running"; status=1; fi
    done
    if [ -e "$runtime" ]; then echo "FAIL $1: $runtime left behind"; status=1; fi
}

check_run "passing command" "true"
check_run "failing command" "exit 3"
"$root/scripts/test-env" true || { echo "FAIL: a passing command did not pass through"; status=1; }
"$root/scripts/test-env" false && { echo "FAIL: a failing command's status was lost"; status=1; }

# Interrupted while its command runs.
info=$(mktemp)
"$root/scripts/test-env" bash -c 'echo "$TAVRIN_TEST_PULSE_PID $TAVRIN_TEST_XVFB_PID $TAVRIN_TEST_RUNTIME" >'"$info"'; sleep 60' &
envpid=$!
for _ in $(seq 100); do [ -s "$info" ] && break; sleep 0.1; done
read -r pulse xvfb runtime <"$info"
kill -TERM "$envpid"; wait "$envpid" 2>/dev/null
sleep 0.2
for pid in $pulse $xvfb; do
    if [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null; then echo "FAIL interrupted: process '$pid' still running"; status=1; fi
done
[ -n "$runtime" ] && [ -e "$runtime" ] && { echo "FAIL interrupted: $runtime left behind"; status=1; }
rm -f "$info"

# Killed once its bus runs.
left=$("$root/scripts/test-env" bash -c '
    "$0" --gtest_filter="$1" >/dev/null 2>&1 &
    test_program=$!
    for _ in $(seq 100); do bus=$(pgrep -x -P "$test_program" dbus-daemon) && break; sleep 0.1; done
    [ -n "$bus" ] || { echo "no bus"; exit; }
    kill -KILL "$test_program"; wait "$test_program" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$bus" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$bus" 2>/dev/null; then echo "$bus"; kill "$bus"; fi' "$bus_program" "$bus_test")
case "$left" in
    "") ;;
    "no bus") echo "FAIL killed test program: its session bus did not start"; status=1 ;;
    *) echo "FAIL killed test program: its session bus ($left) still ran"; status=1 ;;
esac

[ $status -eq 0 ] && echo "test-env cleanup: 6 passed, 0 failed"
exit $status

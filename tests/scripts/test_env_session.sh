#!/usr/bin/env bash
# scripts/test-env takes nothing of the caller's desktop session: beside a session bus on which the user's sound
# server holds its name, the environment and the sound servers its tests start come up, and they write nothing
# into the user's home or runtime folder, connect to none of the user's buses and leave no process behind. The
# same without any session bus, where libdbus may start one of its own on the display (with dbus-x11).
# usage: test_env_session.sh TEST_PROGRAM (one with the sound test below)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
sound_test="MicrophoneLevelMonitor.HearsAToneOnTheMicrophone"
status=0

desktop=$(mktemp -d /tmp/tavrin-desktop.XXXXXX)
home="$desktop/home"
runtime="$desktop/runtime"
mkdir -p "$home" "$runtime" "$desktop/bare-runtime"
chmod 700 "$runtime" "$desktop/bare-runtime"
bus="unix:path=$runtime/bus"
bus_pid=""
sound_pid=""
cleanup() {
    for pid in $sound_pid $bus_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$desktop"
}
trap cleanup EXIT

# The user's session: a bus where systemd puts it, and a sound server on it that holds org.PulseAudio1.
dbus-daemon --session --nofork --address="$bus" 2>"$desktop/bus.log" &
bus_pid=$!
on_bus() { dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null; }
sound_name_owned() { on_bus org.freedesktop.DBus.NameHasOwner string:org.PulseAudio1 | grep -q "boolean true"; }
for _ in $(seq 100); do on_bus org.freedesktop.DBus.GetId >/dev/null && break; sleep 0.1; done
HOME="$home" XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$bus" PULSE_RUNTIME_PATH="$runtime/pulse" \
    pulseaudio --system=no --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1" --load="module-null-sink" >"$desktop/pulse.log" 2>&1 &
sound_pid=$!
for _ in $(seq 100); do sound_name_owned && break; sleep 0.1; done
if ! sound_name_owned; then
    echo "FAIL: the user's sound server did not take its name on the user's bus"
    cat "$desktop/bus.log" "$desktop/pulse.log"
    exit 1
fi

# Every entry below the folder with its type, size and time of change.
folder_state() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort); }
# The number of the newest connection made to the user's bus (the one asking): connections are numbered in order.
newest_connection() { on_bus org.freedesktop.DBus.ListNames | grep -o '":1\.[0-9]*"' | tr -d '"' | cut -d. -f2 |
    sort -n | tail -n1; }
# The processes that carry the mark of run $1 in their environment.
marked() { grep -lxzsF "TAVRIN_SESSION_RUN=$1" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' '; }

check_run() { # $1: name, $2: the session's runtime folder, then the command run inside the environment
    local name=$1 session_runtime=$2
    shift 2
    local home_before runtime_before connection_before left=""
    home_before=$(folder_state "$home")
    runtime_before=$(folder_state "$session_runtime")
    connection_before=$(newest_connection)
    if ! env TAVRIN_SESSION_RUN="$name" XDG_RUNTIME_DIR="$session_runtime" "$root/scripts/test-env" "$@" \
        >"$desktop/run.log" 2>&1; then
        echo "FAIL $name: the run failed"; tail -n 40 "$desktop/run.log"; status=1
    fi
    for _ in $(seq 50); do left=$(marked "$name"); [ -z "$left" ] && break; sleep 0.1; done
    if [ -n "$left" ]; then
        echo "FAIL $name: processes left running:"; ps -o pid=,args= -p "${left// /,}" 2>/dev/null; status=1
        kill -9 $left 2>/dev/null
    fi
    [ "$(folder_state "$home")" = "$home_before" ] || {
        echo "FAIL $name: the user's home changed:"; diff <(echo "$home_before") <(folder_state "$home"); status=1; }
    [ "$(folder_state "$session_runtime")" = "$runtime_before" ] || {
        echo "FAIL $name: the user's runtime folder changed:"
        diff <(echo "$runtime_before") <(folder_state "$session_runtime"); status=1; }
    [ "$(newest_connection)" = "$((connection_before + 1))" ] || {
        echo "FAIL $name: something connected to the user's bus"; status=1; }
    sound_name_owned || { echo "FAIL $name: the user's sound server lost its name"; status=1; }
}

export HOME="$home" DBUS_SESSION_BUS_ADDRESS="$bus"
check_run "beside the user's session" "$runtime" "$program" --gtest_filter="$sound_test"
# A test program run on its own keeps the caller's bus: its sound server still keeps off it.
check_run "a test on the user's bus" "$runtime" \
    env DBUS_SESSION_BUS_ADDRESS="$bus" "$program" --gtest_filter="$sound_test"
unset DBUS_SESSION_BUS_ADDRESS
check_run "no session bus" "$desktop/bare-runtime" "$program" --gtest_filter="$sound_test"

[ $status -eq 0 ] && echo "test-env session: 3 passed, 0 failed"
exit $status

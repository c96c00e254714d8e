#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs bench_keys_x11 on a private X server and session bus, started here and
# stopped by their pids afterwards, so no key it sends reaches a real desktop.
#   run_bench_x11.sh BENCH_KEYS_X11 [OPTIONS...]
set -uo pipefail

bench=${1:?path of bench_keys_x11}
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-bench-x11.XXXXXX")
pids=()

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "run_bench_x11: $tool is missing (scripts/setup-deps.sh)" >&2; exit 1; }
done

# Room for both windows side by side.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp -noreset </dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
deadline=$((SECONDS + 30))
until [[ -s $work/display ]]; do
    ((SECONDS < deadline)) || { echo "run_bench_x11: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

# A session bus of its own, as a desktop has; nothing else listens on it.
{ read -r bus_address; read -r dbus_pid; } < <(
    dbus-daemon --session --fork --address="unix:path=$work/bus" --print-address=1 --print-pid=1 \
        </dev/null 2>"$work/dbus.log")
[[ -n ${dbus_pid:-} ]] || { echo "run_bench_x11: dbus-daemon did not start" >&2; cat "$work/dbus.log" >&2; exit 1; }
pids+=("$dbus_pid")
export DBUS_SESSION_BUS_ADDRESS=$bus_address
unset LC_ALL
if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    export LANG=de_DE.UTF-8
else
    export LANG=C.UTF-8
fi

# In the background, so a signal reaches the trap at once and the trap stops it.
ZW_BENCH_PRIVATE_DISPLAY=1 "$bench" "$@" &
bench_pid=$!
pids=("$bench_pid" "${pids[@]}")
wait "$bench_pid"

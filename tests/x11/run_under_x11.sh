#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program on a real X server: its own Xvfb, session bus and
# accessibility bus, so that the primary selection and the events a screen
# reader hears can be checked. Everything it starts is stopped by pid.
# With ZW_X11_WM set to a window manager's program (openbox), that one frames
# the windows; when it cannot start, the test runs without and skips what
# needs one.
#
# Usage: run_under_x11.sh PROGRAM [ARGS...]
set -uo pipefail

timeout_s=${ZW_X11_TIMEOUT:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-x11.XXXXXX")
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

for tool in Xvfb dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || { echo "x11: skipped, missing tool: $tool (run scripts/setup-deps.sh)"; exit 77; }
done

exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
deadline=$((SECONDS + timeout_s))
until [[ -s $work/display ]]; do
    ((SECONDS < deadline)) || { echo "x11: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

mkdir -p "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
{ read -r bus_address; read -r dbus_pid; } < <(
    dbus-daemon --session --fork --address="unix:path=$work/bus" --print-address=1 --print-pid=1 \
        </dev/null 2>"$work/dbus.log")
[[ -n ${dbus_pid:-} ]] || { echo "x11: dbus-daemon did not start"; cat "$work/dbus.log"; exit 1; }
pids+=("$dbus_pid")
export DBUS_SESSION_BUS_ADDRESS=$bus_address
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
if [[ -x /usr/libexec/at-spi-bus-launcher ]]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$work/atspi.log" 2>&1 &
    pids+=($!)
    # Qt asks for the accessibility bus once, as it starts: it must be there.
    deadline=$((SECONDS + timeout_s))
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
        ((SECONDS < deadline)) || { echo "x11: the accessibility bus did not start"; cat "$work/atspi.log"; exit 1; }
        sleep 0.1
    done
fi

if [[ -n ${ZW_X11_WM:-} ]]; then
    if command -v "$ZW_X11_WM" >/dev/null && command -v xprop >/dev/null; then
        "$ZW_X11_WM" </dev/null >"$work/wm.log" 2>&1 &
        pids+=($!)
        # Up once it has named itself on the root window.
        deadline=$((SECONDS + timeout_s))
        until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
            ((SECONDS < deadline)) || { echo "x11: $ZW_X11_WM did not start"; cat "$work/wm.log"; break; }
            sleep 0.1
        done
    else
        echo "x11: no window manager $ZW_X11_WM here (scripts/setup-deps.sh installs it)"
    fi
fi

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$@"

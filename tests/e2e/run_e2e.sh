#!/usr/bin/env bash
# Drives the real editor the way a user does: its own X server, its own
# session bus, keys typed with xdotool, and the files on disk and the window
# titles as the proof; last, what a screen reader reads through AT-SPI.
#
# Usage: run_e2e.sh EDITOR_BINARY OUTPUT_DIR
# Exits 77 (a skip for CTest) when a tool it needs is missing.
set -uo pipefail

editor=${1:?path of the zeilenwerk binary}
outdir=${2:?directory for screenshots and logs}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

# Generous: a sanitizer build under a parallel test run is slow.
timeout_s=${ZW_E2E_TIMEOUT:-30}

passed=0
failed=0
skipped=0
xvfb_pid=
dbus_pid=
atspi_pid=
editor_pid=
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-e2e.XXXXXX")

log() { echo "e2e: $*"; }

cleanup() {
    local pid
    for pid in "$editor_pid" "$atspi_pid" "$dbus_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && kill "$pid" 2>/dev/null
    done
    for pid in "$editor_pid" "$atspi_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Debian's own Python: it has ctypes whatever else is first on PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3

atspi_launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-daemon xdotool xprop import convert setxkbmap "$python" "$atspi_launcher"; do
    if ! command -v "$tool" >/dev/null; then
        log "SKIPPED: $tool is missing; scripts/setup-deps.sh installs it"
        exit 77
    fi
done
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
    log "SKIPPED: pyatspi is missing for $python; scripts/setup-deps.sh installs python3-pyatspi"
    exit 77
fi

# Runs "$@" every 0.1 s until it succeeds; fails after $timeout_s seconds.
poll() {
    local deadline=$((SECONDS + timeout_s))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# --- the private X server and session bus ------------------------------------

# Xvfb picks a free display itself and writes its number once it accepts clients.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    </dev/null >"$outdir/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
if ! poll test -s "$work/display"; then
    log "Xvfb did not start:"; cat "$outdir/xvfb.log"; exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
# A German keyboard, so umlauts are real keys and not remapped on the fly.
setxkbmap de || { log "cannot set the German keyboard layout"; exit 1; }

mkdir -p "$work/home/.config" "$work/runtime" "$work/files"
chmod 700 "$work/runtime"
{ read -r bus_address; read -r dbus_pid; } < <(
    dbus-daemon --session --fork --address="unix:path=$work/bus" \
        --print-address=1 --print-pid=1 </dev/null 2>"$outdir/dbus.log")
if [[ -z ${dbus_pid:-} ]]; then
    log "dbus-daemon did not start:"; cat "$outdir/dbus.log"; exit 1
fi

export DBUS_SESSION_BUS_ADDRESS=$bus_address
export HOME=$work/home
export XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime
export ZEILENWERK_REGISTRY=$work/registry
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER LC_ALL QT_QPA_PLATFORMTHEME
if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    export LANG=de_DE.UTF-8
else
    export LANG=C.UTF-8
fi
log "display $DISPLAY, bus $DBUS_SESSION_BUS_ADDRESS, LANG=$LANG"

# --- looking at the screen ----------------------------------------------------

# The id of the first mapped window whose title matches the regex.
window_named() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

has_window() { [[ -n $(window_named "$1") ]]; }
no_window() { [[ -z $(window_named "$1") ]]; }

# Both title properties a window manager may show, one per line.
titles_of() {
    xprop -id "$1" WM_NAME _NET_WM_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'
}

title_is() {
    local window=$1 want=$2 got
    got=$(titles_of "$window")
    [[ $got == "$want"$'\n'"$want" ]]
}

# Waits until the window shows the title in both properties.
expect_title() {
    local window=$1 want=$2
    if ! poll title_is "$window" "$want"; then
        echo "    window title: expected \"$want\", got:"
        titles_of "$window" | sed 's/^/      "/; s/$/"/'
        return 1
    fi
}

screenshot() {
    import -window root "$outdir/$1.png" 2>/dev/null && echo "$outdir/$1.png"
}

# True once the screen is no longer the bare black root: a window was painted.
screen_painted() {
    local mean
    mean=$(import -window root png:- 2>/dev/null | convert png:- -colorspace gray -format '%[fx:mean]' info: 2>/dev/null)
    [[ -n $mean ]] && awk -v m="$mean" 'BEGIN { exit !(m > 0.1) }'
}

# Input goes only to a window with the X focus; there is no window manager
# to give it, and Qt activates a window (and its shortcuts) only on focus.
focus() {
    timeout 10 xdotool windowfocus --sync "$1"
}

type_text() { xdotool type --delay 40 -- "$1"; }
keys() { xdotool key --delay 60 "$@"; }

# --- the editor process ---------------------------------------------------------

start_editor() {
    "$editor" "$@" </dev/null >>"$outdir/editor.log" 2>&1 &
    editor_pid=$!
}

editor_running() { kill -0 "$editor_pid" 2>/dev/null; }
editor_gone() { ! editor_running; }

# Waits for the editor to end and checks it ended cleanly.
expect_exit() {
    if ! poll editor_gone; then
        echo "    the editor is still running"
        return 1
    fi
    local rc=0
    wait "$editor_pid" || rc=$?
    editor_pid=
    if ((rc != 0)); then
        echo "    the editor exited with status $rc"
        return 1
    fi
}

stop_editor() {
    [[ -n $editor_pid ]] || return 0
    kill "$editor_pid" 2>/dev/null
    wait "$editor_pid" 2>/dev/null
    editor_pid=
}

same_bytes() { cmp -s "$1" "$2"; }

# Waits until the file holds exactly the expected bytes; shows both otherwise.
expect_bytes() {
    local file=$1 expected=$2
    if ! poll same_bytes "$file" "$expected"; then
        echo "    $file differs from what was expected"
        echo "    expected:"; od -c "$expected" | sed 's/^/      /'
        echo "    on disk:"; { od -c "$file" 2>/dev/null || echo "(missing)"; } | sed 's/^/      /'
        return 1
    fi
}

# Types a full path into the file name field of an open Qt file dialog.
choose_file() {
    local title=$1 path=$2 dialog
    if ! poll has_window "^$title\$"; then
        echo "    no \"$title\" dialog appeared"
        return 1
    fi
    dialog=$(window_named "^$title\$")
    focus "$dialog" || { echo "    the \"$title\" dialog cannot get the focus"; return 1; }
    keys ctrl+a
    type_text "$path"
    keys Return
    if ! poll no_window "^$title\$"; then
        echo "    the \"$title\" dialog did not close"
        return 1
    fi
}

# --- the checks -----------------------------------------------------------------

main_window=
new_file=$work/files/neu.txt
old_file=$work/files/gruesse.txt
saved=$work/expected-saved

check_start() {
    start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    main_window=$(window_named '^Zeilenwerk$')
    expect_title "$main_window" "Zeilenwerk" || return 1
    if ! poll screen_painted; then
        echo "    the window was never painted"
        return 1
    fi
    log "screenshot: $(screenshot screenshot-start)"
}

check_typing_and_tab() {
    focus "$main_window" || { echo "    the main window cannot get the focus"; return 1; }
    type_text "Hallo"
    keys Tab
    type_text "Welt"
    # Save As, so the typed text can be read back from disk.
    keys ctrl+s
    choose_file "Datei speichern" "$new_file" || return 1
    expect_title "$main_window" "Zeilenwerk - neu.txt" || return 1
    # Text typed after Tab still reached the editor, and Tab itself left no trace.
    printf 'HalloWelt' >"$work/expected-typed"
    expect_bytes "$new_file" "$work/expected-typed"
}

check_open_dialog() {
    printf 'Gr\xfc\xdfe aus 1998\r\n' >"$old_file"
    focus "$main_window" || return 1
    keys ctrl+o
    choose_file "Datei öffnen" "$old_file" || return 1
    expect_title "$main_window" "Zeilenwerk - gruesse.txt"
}

check_save_keeps_format() {
    focus "$main_window" || return 1
    keys ctrl+End
    type_text "Zeile äß"
    keys Return
    type_text "Ende"
    # Datei > Speichern through the menu's access keys.
    keys alt+d s
    # The old bytes unchanged; the addition in Windows-1252, its break CRLF.
    printf 'Gr\xfc\xdfe aus 1998\r\nZeile \xe4\xdf\r\nEnde' >"$saved"
    expect_bytes "$old_file" "$saved" || return 1
    expect_title "$main_window" "Zeilenwerk - gruesse.txt"
}

check_close_asks_once() {
    focus "$main_window" || return 1
    type_text "verworfen"
    # What a window manager's close button sends.
    "$python" "$here/close_window.py" "$main_window" || { echo "    could not send WM_DELETE_WINDOW"; return 1; }
    if ! poll has_window '^Bestätigen$'; then
        echo "    closing a modified document did not ask"
        return 1
    fi
    local boxes
    boxes=$(xdotool search --onlyvisible --name '^Bestätigen$' | wc -l)
    if ((boxes != 1)); then
        echo "    $boxes confirmation boxes are open"
        return 1
    fi
    log "screenshot: $(screenshot screenshot-confirm)"
    focus "$(window_named '^Bestätigen$')" || return 1
    keys alt+n
    expect_exit || return 1
    # "Nein" discards: the file keeps what was saved before.
    expect_bytes "$old_file" "$saved"
}

check_alt_x_quits() {
    start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    focus "$(window_named '^Zeilenwerk$')" || return 1
    keys alt+x
    # An unmodified document ends without a question.
    expect_exit
}

# A screen reader's view: a private accessibility bus on the test's session
# bus, and an editor that always serves it.
check_atspi_reads_marker() {
    "$atspi_launcher" --launch-immediately </dev/null >"$outdir/atspi.log" 2>&1 &
    atspi_pid=$!
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    focus "$(window_named '^Zeilenwerk$')" || return 1
    timeout $((timeout_s * 3)) "$python" "$here/read_marker.py" || return 1
    stop_editor
}

# Started from a shell with a file name: loaded and named.
check_start_with_file() {
    printf 'Vom Aufruf\n' >"$work/files/aufruf.txt"
    start_editor "$work/files/aufruf.txt"
    if ! poll has_window '^Zeilenwerk - aufruf.txt$'; then
        echo "    no window titled \"Zeilenwerk - aufruf.txt\" appeared"
        return 1
    fi
    stop_editor
}

maximised() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT &&
        xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_HORZ
}

# "/max" opens maximised with an empty document; F1 opens the About box, Esc closes it.
check_max_and_about_box() {
    start_editor /max
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    local window
    window=$(window_named '^Zeilenwerk$')
    if ! poll maximised "$window"; then
        echo "    the window is not maximised:"
        xprop -id "$window" _NET_WM_STATE | sed 's/^/      /'
        return 1
    fi
    focus "$window" || return 1
    keys F1
    if ! poll has_window '^Info$'; then
        echo "    F1 did not open the About box"
        return 1
    fi
    log "screenshot: $(screenshot screenshot-about)"
    focus "$(window_named '^Info$')" || return 1
    keys Escape
    if ! poll no_window '^Info$'; then
        echo "    Esc did not close the About box"
        return 1
    fi
    stop_editor
}

# A file that cannot be opened: one error box before the main window, then
# the window with an empty, unnamed document.
check_missing_file_error_box() {
    start_editor "$work/files/fehlt.txt"
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no error box appeared"
        return 1
    fi
    local box
    box=$(window_named '^Zeilenwerk$')
    if ! xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
        echo "    the first window is not the error box"
        return 1
    fi
    focus "$box" || return 1
    keys Return
    if ! poll has_window '^Zeilenwerk$' || [[ $(window_named '^Zeilenwerk$') == "$box" ]]; then
        echo "    the main window did not follow the error box"
        return 1
    fi
    stop_editor
}

run_check() {
    local name=$1
    if "$name"; then
        passed=$((passed + 1))
        log "ok   $name"
        return 0
    fi
    failed=$((failed + 1))
    log "FAIL $name"
    log "screenshot: $(screenshot "screenshot-fail-$name")"
    echo "    windows on screen:"
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
        echo "      $w \"$(xdotool getwindowname "$w" 2>/dev/null)\""
    done
    echo "    editor output (last lines):"
    tail -n 20 "$outdir/editor.log" 2>/dev/null | sed 's/^/      /'
    return 1
}

: >"$outdir/editor.log"

# One editor session carries the first five checks; after a failure the rest
# of them would only report its consequences.
session=(check_start check_typing_and_tab check_open_dialog check_save_keeps_format
         check_close_asks_once)
for i in "${!session[@]}"; do
    if ! run_check "${session[$i]}"; then
        skipped=$((${#session[@]} - i - 1))
        ((skipped)) && log "skipped: ${session[*]:i+1}"
        stop_editor
        break
    fi
done
run_check check_alt_x_quits || stop_editor
run_check check_start_with_file || stop_editor
run_check check_max_and_about_box || stop_editor
run_check check_missing_file_error_box || stop_editor
run_check check_atspi_reads_marker || stop_editor

if ((skipped)); then
    echo "e2e: $passed passed, $failed failed, $skipped skipped"
else
    echo "e2e: $passed passed, $failed failed"
fi
((failed == 0 && skipped == 0))

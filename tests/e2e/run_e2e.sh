#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real editor the way a user does: its own X server, its own
# session bus, keys typed with xdotool, files dragged from a GTK program, and
# the files on disk and the window titles as the proof; last, what a screen
# reader reads through AT-SPI.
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
source_pid=
atspi_pid=
editor_pid=
other_pid=
xclip_pid=
jobs_before=0
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-e2e.XXXXXX")

log() { echo "e2e: $*"; }

cleanup() {
    cups_stop
    local pid
    for pid in "$editor_pid" "$other_pid" "$xclip_pid" "$source_pid" "$atspi_pid" "$dbus_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && kill "$pid" 2>/dev/null
    done
    for pid in "$editor_pid" "$other_pid" "$xclip_pid" "$source_pid" "$atspi_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Debian's own Python: it has ctypes whatever else is first on PATH.
source "$here/../print/private_cups.sh"

python=/usr/bin/python3
[[ -x $python ]] || python=python3

atspi_launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-daemon dbus-send xdotool xclip xprop import convert setxkbmap "$python" "$atspi_launcher" \
    cupsd lpadmin pdftotext ipptool; do
    if ! command -v "$tool" >/dev/null; then
        log "SKIPPED: $tool is missing; scripts/setup-deps.sh installs it"
        exit 77
    fi
done
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
    log "SKIPPED: pyatspi is missing for $python; scripts/setup-deps.sh installs python3-pyatspi"
    exit 77
fi
if ! "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null; then
    log "SKIPPED: GTK 3 is missing for $python; scripts/setup-deps.sh installs gir1.2-gtk-3.0"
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
export XDG_STATE_HOME=$work/home/.local/state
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

# A print system of our own, so the editor sees exactly one queue, which writes PDF.
# Its filters run as lp, who must reach the folder.
chmod 755 "$work"
cups_start "$work/cups" ZwPdf
case $? in
0) log "print system at $CUPS_SERVER, queue $ZW_CUPS_QUEUE" ;;
77) log "SKIPPED: no PDF printer driver; scripts/setup-deps.sh installs it"; exit 77 ;;
*) log "the private cupsd did not start"; exit 1 ;;
esac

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

# A killed editor leaves the journal of its unsaved edits, which the next
# start would offer; the checks that stop one this way start afresh.
forget_journals() { rm -rf "$XDG_STATE_HOME/zeilenwerk"; }

stop_editor() {
    [[ -n $editor_pid ]] || return 0
    kill "$editor_pid" 2>/dev/null
    wait "$editor_pid" 2>/dev/null
    editor_pid=
    forget_journals
}

# As a crash or a power cut ends it: no code of the editor runs.
kill_editor_hard() {
    kill -KILL "$editor_pid" 2>/dev/null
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

window_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Zeilenwerk$' 2>/dev/null | head -n 1; }
has_window_of() { [[ -n $(window_of "$1") ]]; }
clipboard_is() { [[ $(xclip -selection clipboard -o 2>/dev/null) == "$1" ]]; }

# Text copied in one running editor is pasted in another; text another X
# client owns is pasted with its line breaks made ours; our copy is read by it.
check_clipboard_between_editors() {
    local copied=$work/files/kopie.txt first second
    "$editor" </dev/null >>"$outdir/editor.log" 2>&1 &
    other_pid=$!
    poll has_window_of "$other_pid" || { echo "    the first editor showed no window"; return 1; }
    first=$(window_of "$other_pid")
    focus "$first" || return 1
    type_text "Kopie äöü ß"
    keys ctrl+a ctrl+c
    poll clipboard_is "Kopie äöü ß" || { echo "    the first editor's copy is not on the clipboard"; return 1; }

    start_editor
    poll has_window_of "$editor_pid" || { echo "    the second editor showed no window"; return 1; }
    second=$(window_of "$editor_pid")
    focus "$second" || return 1
    keys ctrl+v ctrl+s
    choose_file "Datei speichern" "$copied" || return 1
    focus "$second" || return 1
    printf 'Kopie \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x9f' >"$work/expected-copied"
    expect_bytes "$copied" "$work/expected-copied" || return 1

    printf 'von xclip\r\nZeile 2\rZeile 3' >"$work/xclip-in"
    xclip -selection clipboard -i -quiet <"$work/xclip-in" >/dev/null 2>&1 &
    xclip_pid=$!
    poll clipboard_is "$(cat "$work/xclip-in")" || { echo "    xclip did not take the clipboard"; return 1; }
    keys ctrl+a ctrl+v alt+d s
    printf 'von xclip\nZeile 2\nZeile 3' >"$work/expected-xclip"
    expect_bytes "$copied" "$work/expected-xclip" || return 1

    keys ctrl+a ctrl+c
    poll clipboard_is $'von xclip\nZeile 2\nZeile 3' || { echo "    xclip cannot read the second editor's copy"; return 1; }
    kill "$other_pid" "$xclip_pid" 2>/dev/null
    wait "$other_pid" "$xclip_pid" 2>/dev/null
    other_pid= xclip_pid=
    forget_journals
    stop_editor
}

queue_uri() {
    local socket
    socket=$("$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$CUPS_SERVER")
    echo "ipp://$socket/printers/$ZW_CUPS_QUEUE"
}

# The ids of the queue's completed jobs, oldest first.
completed_jobs() {
    ipptool -c "$(queue_uri)" "$here/../print/completed-jobs.test" | tail -n +2 | sort -n
}

# The backend writes the file before the job counts as completed: only a new
# completed job says the file is whole.
queue_done() {
    [[ -f $ZW_CUPS_PDF ]] && (($(completed_jobs | wc -l) > jobs_before))
}

last_job_name() {
    local id
    id=$(completed_jobs | tail -n 1)
    [[ -n $id ]] || return 0
    ipptool -c -d "job_id=$id" "$(queue_uri)" "$here/../print/job-name.test" | tail -n +2
}

# Finds a word through the real find dialog, replaces it by typing, saves,
# then prints through Qt's print dialog to the PDF queue.
check_find_and_print() {
    local file=$work/files/eine-recht-lange-suchdatei-zum-drucken.txt
    printf 'Eins zwei\nDrei Welt vier\n' >"$file"
    start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    local window
    window=$(window_named '^Zeilenwerk$')
    focus "$window" || return 1
    keys ctrl+o
    choose_file "Datei öffnen" "$file" || return 1
    focus "$window" || return 1
    keys ctrl+f
    if ! poll has_window '^Suchen$'; then
        echo "    no \"Suchen\" dialog appeared"
        return 1
    fi
    focus "$(window_named '^Suchen$')" || return 1
    type_text "WELT"
    keys Return
    log "screenshot: $(screenshot screenshot-found)"
    keys Escape
    if ! poll no_window '^Suchen$'; then
        echo "    Escape did not close the find dialog"
        return 1
    fi
    focus "$window" || return 1
    type_text "X"
    keys alt+d s
    printf 'Eins zwei\nDrei X vier\n' >"$work/expected-found"
    expect_bytes "$file" "$work/expected-found" || return 1

    rm -f "$ZW_CUPS_PDF"
    jobs_before=$(completed_jobs | wc -l)
    focus "$window" || return 1
    keys ctrl+p
    if ! poll has_window '^Drucken$'; then
        echo "    no \"Drucken\" dialog appeared"
        return 1
    fi
    log "screenshot: $(screenshot screenshot-print)"
    focus "$(window_named '^Drucken$')" || return 1
    keys Return
    if ! poll queue_done; then
        echo "    the queue wrote no PDF"
        return 1
    fi
    local text
    text=$(pdftotext "$ZW_CUPS_PDF" -)
    if [[ $text != *"Drei X vier"* ]]; then
        echo "    the printed page holds: $text"
        return 1
    fi
    local name
    name=$(last_job_name)
    if [[ $name != "${file:0:31}" ]]; then
        echo "    job title: expected \"${file:0:31}\", got \"$name\""
        return 1
    fi
    focus "$window" || return 1
    keys alt+x
    expect_exit
}

# A GTK program at the top left of the screen that drags what it is given,
# as a file manager drags a file (drag_source.py); what became of each drag
# goes to $work/drag.log.
start_drag_source() {
    stop_drag_source
    : >"$work/drag.log"
    "$python" "$here/drag_source.py" "$@" </dev/null >"$work/drag.log" 2>>"$outdir/drag-source.log" &
    source_pid=$!
    poll has_window '^Ziehquelle$' || { echo "    the drag source showed no window"; return 1; }
}

stop_drag_source() {
    [[ -n $source_pid ]] || return 0
    kill "$source_pid" 2>/dev/null
    wait "$source_pid" 2>/dev/null
    source_pid=
}

drag_ended() { grep -q '^drag ended' "$work/drag.log"; }

# Drags from the source onto the middle of the window as a hand does: pressed,
# moved in steps so that both sides see the way, released. Shift held, as
# "shift", makes the source propose a move.
drag_onto() {
    local window=$1 modifier=${2:-} X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT / 2)) step
    [[ -n $modifier ]] && xdotool keydown "$modifier"
    xdotool mousemove --sync 60 40 mousedown 1
    for step in "70 50" "90 70" "200 200" "$((x - 20)) $((y - 20))" "$x $y"; do
        # shellcheck disable=SC2086
        xdotool mousemove --sync $step
        sleep 0.2
    done
    xdotool mouseup 1
    [[ -n $modifier ]] && xdotool keyup "$modifier"
    poll drag_ended || { echo "    the drag did not end"; return 1; }
}

# Dropped from another program: a file (as text/uri-list) opens, without a
# question while nothing is changed; text alone goes into the document; a
# file with its path as text beside it opens after the unsaved-changes
# prompt, and is never taken as a move that would delete it.
check_drops_from_another_program() {
    local first=$work/files/gezogen.txt second=$work/files/zweite.txt
    printf 'Gezogen\r\n' >"$first"
    printf 'Zweite Datei\n' >"$second"
    cp "$second" "$work/expected-second"
    start_main_window || return 1

    start_drag_source uris "$first" || return 1
    drag_onto "$main_window" || return 1
    expect_title "$main_window" "Zeilenwerk - gezogen.txt" || return 1

    start_drag_source text "Eingefügt"
    drag_onto "$main_window" || return 1
    focus "$main_window" || return 1
    keys alt+d s
    if ! poll grep -q 'Eingefügt' "$first"; then
        echo "    the dropped text did not reach the document:"; od -c "$first" | sed 's/^/      /'
        return 1
    fi
    focus "$main_window" || return 1
    type_text "geändert"

    start_drag_source both "$second" || return 1
    drag_onto "$main_window" shift || return 1
    if ! poll has_window '^Bestätigen$'; then
        echo "    dropping a file on a modified document did not ask"
        return 1
    fi
    focus "$(window_named '^Bestätigen$')" || return 1
    keys alt+n
    expect_title "$main_window" "Zeilenwerk - zweite.txt" || return 1
    if grep -q 'asked to delete' "$work/drag.log"; then
        echo "    the drop was taken as a move: the source was asked to delete the file"
        return 1
    fi
    expect_bytes "$second" "$work/expected-second" || return 1
    stop_drag_source
    # Opened, not pasted into: closing asks nothing.
    focus "$main_window" || return 1
    keys alt+x
    expect_exit
}

accessibility_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}

# A screen reader's view: a private accessibility bus on the test's session
# bus, and an editor that always serves it.
check_atspi_reads_marker() {
    "$atspi_launcher" --launch-immediately </dev/null >"$outdir/atspi.log" 2>&1 &
    atspi_pid=$!
    # The editor asks for the accessibility bus once, as it starts.
    if ! poll accessibility_bus_up; then
        echo "    the accessibility bus did not start"
        return 1
    fi
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    focus "$(window_named '^Zeilenwerk$')" || return 1
    timeout $((timeout_s * 3)) "$python" "$here/read_marker.py" || return 1
    stop_editor
}

# Beyond the names: a NUL in the text, the text's look, a toggle, the hints,
# and the About box, read on the same accessibility bus.
check_atspi_reads_details() {
    local file=$work/files/nul.txt
    printf 'ab\0cd\nzweite\n' >"$file"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_editor "$file"
    if ! poll has_window '^Zeilenwerk - nul.txt$'; then
        echo "    no window titled \"Zeilenwerk - nul.txt\" appeared"
        return 1
    fi
    local window
    window=$(window_named '^Zeilenwerk - nul.txt$')
    focus "$window" || return 1
    timeout $((timeout_s * 3)) "$python" "$here/read_details.py" main || return 1
    focus "$window" || return 1
    keys F1
    if ! poll has_window '^Info$'; then
        echo "    F1 did not open the About box"
        return 1
    fi
    focus "$(window_named '^Info$')" || return 1
    timeout $((timeout_s * 3)) "$python" "$here/read_details.py" about || return 1
    keys Escape
    if ! poll no_window '^Info$'; then
        echo "    Esc did not close the About box from the author link"
        return 1
    fi
    stop_editor
}

start_main_window() {
    start_editor
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    no window titled \"Zeilenwerk\" appeared"
        return 1
    fi
    main_window=$(window_named '^Zeilenwerk$')
    focus "$main_window" || { echo "    the main window cannot get the focus"; return 1; }
}

# The stored value NAME in the hive, as its line reads.
stored() { grep -a "^\"$1\"=" "$ZEILENWERK_REGISTRY"; }

stored_are() {
    local pair
    for pair in "$@"; do
        [[ $(stored "${pair%%=*}") == "\"${pair%%=*}\"=dword:0000000${pair#*=}" ]] || return 1
    done
}

expect_stored() {
    if ! poll stored_are "$@"; then
        echo "    expected $*; the hive holds:"
        sed 's/^/      /' "$ZEILENWERK_REGISTRY" 2>/dev/null || echo "      (nothing)"
        return 1
    fi
}

# Word wrap, a style and the toolbar changed, the editor closed and started
# again: the second start begins from them, so toggling them again turns them off.
check_settings_survive_restart() {
    rm -f "$ZEILENWERK_REGISTRY"
    start_main_window || return 1
    keys ctrl+w alt+f f alt+a s alt+x
    expect_exit || return 1
    expect_stored WordWrap=1 Bold=1 ToolBar=0 || return 1
    start_main_window || return 1
    keys alt+x
    expect_exit || return 1
    expect_stored WordWrap=1 Bold=1 ToolBar=0 || return 1
    start_main_window || return 1
    keys ctrl+w alt+f f alt+a s alt+x
    expect_exit || return 1
    expect_stored WordWrap=0 Bold=0 ToolBar=1
}

# Shift+F10 opens the same context menu as the Menu key, the X server's own
# way: its "&Zeilenumbruch" item turns word wrap on, and after a restart off.
check_shift_f10_as_menu_key() {
    rm -f "$ZEILENWERK_REGISTRY"
    local key
    for key in shift+F10 Menu; do
        start_main_window || return 1
        keys "$key"
        # The menu takes the keyboard once it is up.
        sleep 0.5
        keys z
        sleep 0.2
        focus "$main_window" || return 1
        keys alt+x
        expect_exit || return 1
        if [[ $key == Menu ]]; then
            expect_stored WordWrap=0 || return 1
        else
            expect_stored WordWrap=1 || return 1
        fi
    done
}

# The error box: a window titled "Zeilenwerk" far smaller than the main window.
error_box() {
    local w height
    for w in $(xdotool search --onlyvisible --name '^Zeilenwerk$' 2>/dev/null); do
        height=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
        [[ -n $height ]] && ((height < 200)) && { echo "$w"; return 0; }
    done
    return 1
}
has_error_box() { [[ -n $(error_box) ]]; }

# Answers the error box with its default button, OK.
answer_error_box() {
    if ! poll has_error_box; then
        echo "    no error box appeared"
        return 1
    fi
    log "screenshot: $(screenshot "screenshot-error-$1")"
    focus "$(error_box)" || return 1
    keys Return
    poll no_error_box || { echo "    the error box did not close"; return 1; }
}
no_error_box() { ! has_error_box; }

# A hive that does not parse: the error box at start and on close, the
# window shown and closed all the same, and the file as it was.
check_broken_hive_shows_error() {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n"Bold"=dword:000000001\n' \
        >"$ZEILENWERK_REGISTRY"
    cp "$ZEILENWERK_REGISTRY" "$work/broken-before"
    start_editor
    answer_error_box start || return 1
    if ! poll has_window '^Zeilenwerk$'; then
        echo "    the main window did not appear after the error box"
        return 1
    fi
    main_window=$(window_named '^Zeilenwerk$')
    focus "$main_window" || return 1
    keys alt+x
    answer_error_box close || return 1
    expect_exit || return 1
    expect_bytes "$ZEILENWERK_REGISTRY" "$work/broken-before" || return 1
    rm -f "$ZEILENWERK_REGISTRY"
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

# Answers the small box titled "Zeilenwerk" that asks a question with these keys.
answer_question() {
    if ! poll has_error_box; then
        echo "    the start asked nothing"
        return 1
    fi
    log "screenshot: $(screenshot "screenshot-question-$1")"
    focus "$(error_box)" || return 1
    shift
    keys "$@"
    poll no_error_box || { echo "    the question did not close"; return 1; }
}

# Typed into a file, killed a second later: the next start offers the text
# back (Ja, the default), leaves the file alone until Speichern writes it all.
check_kill_then_recover_file() {
    local file=$work/files/wiederher.txt window
    printf 'Anfang\n' >"$file"
    start_editor "$file"
    if ! poll has_window '^Zeilenwerk - wiederher.txt$'; then
        echo "    no window titled \"Zeilenwerk - wiederher.txt\" appeared"
        return 1
    fi
    focus "$(window_named '^Zeilenwerk - wiederher.txt$')" || return 1
    keys ctrl+End
    type_text "Getippt äß"
    sleep 1
    kill_editor_hard
    start_editor "$file"
    answer_question recover-file Return || return 1
    window=$(window_named '^Zeilenwerk - wiederher.txt$')
    [[ -n $window ]] || { echo "    the main window is missing"; return 1; }
    printf 'Anfang\n' >"$work/expected-unsaved"
    expect_bytes "$file" "$work/expected-unsaved" || return 1
    focus "$window" || return 1
    keys alt+d s
    printf 'Anfang\nGetippt \xc3\xa4\xc3\x9f' >"$work/expected-recovered"
    expect_bytes "$file" "$work/expected-recovered" || return 1
    keys alt+x
    expect_exit
}

# An untitled text, killed: Nein on the next start drops it for good.
check_kill_then_decline_untitled() {
    start_main_window || return 1
    type_text "verworfen"
    sleep 1
    kill_editor_hard
    start_editor
    answer_question decline-untitled alt+n || return 1
    focus "$(window_named '^Zeilenwerk$')" || return 1
    # Nothing modified: Alt+X ends without a question, and so does the next start.
    keys alt+x
    expect_exit || return 1
    start_main_window || return 1
    keys alt+x
    expect_exit
}

# Another program writes the open file: Speichern asks first (Nein, the
# default, keeps the other's bytes), and coming back to the window from
# another one asks whether to reload.
check_outside_change() {
    local file=$work/files/fremd.txt window other
    printf 'eigen\n' >"$file"
    start_editor "$file"
    if ! poll has_window '^Zeilenwerk - fremd.txt$'; then
        echo "    no window titled \"Zeilenwerk - fremd.txt\" appeared"
        return 1
    fi
    window=$(window_named '^Zeilenwerk - fremd.txt$')
    focus "$window" || return 1
    keys ctrl+End
    type_text "mehr"
    printf 'von aussen\n' >"$file"
    cp "$file" "$work/expected-outside"
    keys alt+d s
    answer_question save-keeps-outside Return || return 1
    expect_bytes "$file" "$work/expected-outside" || return 1
    focus "$window" || return 1
    keys alt+d s
    answer_question save-anyway alt+j || return 1
    printf 'eigen\nmehr' >"$work/expected-own"
    expect_bytes "$file" "$work/expected-own" || return 1

    # The X focus back after the box, as a window manager would give it, so
    # that the other window can take it away.
    focus "$window" || return 1
    "$editor" </dev/null >>"$outdir/editor.log" 2>&1 &
    other_pid=$!
    poll has_window_of "$other_pid" || { echo "    the other editor showed no window"; return 1; }
    other=$(window_of "$other_pid")
    focus "$other" || return 1
    printf 'wieder fremd\n' >"$file"
    # Qt counts a focus that comes back within 0.4 s as never gone.
    sleep 1
    focus "$window"
    kill "$other_pid" 2>/dev/null
    wait "$other_pid" 2>/dev/null
    other_pid=
    answer_question reload Return || return 1
    # Reloaded: what is typed now goes after the other program's text.
    focus "$window" || return 1
    keys ctrl+End
    type_text "!"
    keys alt+d s
    printf 'wieder fremd\n!' >"$work/expected-reloaded"
    expect_bytes "$file" "$work/expected-reloaded" || return 1
    keys alt+x
    expect_exit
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
run_check check_clipboard_between_editors || stop_editor
run_check check_find_and_print || stop_editor
run_check check_settings_survive_restart || stop_editor
run_check check_shift_f10_as_menu_key || stop_editor
run_check check_broken_hive_shows_error || stop_editor
run_check check_start_with_file || stop_editor
run_check check_max_and_about_box || stop_editor
run_check check_missing_file_error_box || stop_editor
run_check check_kill_then_recover_file || stop_editor
run_check check_kill_then_decline_untitled || stop_editor
run_check check_outside_change || stop_editor
run_check check_drops_from_another_program || { stop_editor; stop_drag_source; }
run_check check_atspi_reads_marker || stop_editor
run_check check_atspi_reads_details || stop_editor

if ((skipped)); then
    echo "e2e: $passed passed, $failed failed, $skipped skipped"
else
    echo "e2e: $passed passed, $failed failed"
fi
((failed == 0 && skipped == 0))

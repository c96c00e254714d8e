#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built editor asked for --version and --help where there is no display:
# each answers on standard output and exits 0. With a second argument the same
# word is a file name again, so the editor wants its window and fails here;
# that also shows that this environment really has no display.
set -uo pipefail
editor=${1:?path of the zeilenwerk binary}
version=${2:?the version the build was configured with}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Runs the editor with no display of any kind; stdout, stderr and rc in $out.
run() {
    (cd "$out" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        timeout 20 "$editor" "$@" >"$out/stdout" 2>"$out/stderr")
    echo $? >"$out/rc"
}

run --version
[[ $(cat "$out/rc") == 0 ]] || fail "--version: exit code $(cat "$out/rc")"
[[ $(cat "$out/stdout") == "Zeilenwerk $version" ]] ||
    fail "--version printed '$(cat "$out/stdout")', not 'Zeilenwerk $version'"
[[ ! -s $out/stderr ]] || fail "--version wrote to stderr: $(cat "$out/stderr")"

run --help
[[ $(cat "$out/rc") == 0 ]] || fail "--help: exit code $(cat "$out/rc")"
head -n 1 "$out/stdout" | grep -qx 'Aufruf: zeilenwerk \[DATEI \[P\]\]' ||
    fail "--help printed: $(cat "$out/stdout")"
[[ ! -s $out/stderr ]] || fail "--help wrote to stderr: $(cat "$out/stderr")"

run --version P
[[ $(cat "$out/rc") != 0 ]] || fail "--version P started without a display"
grep -q "Zeilenwerk $version" "$out/stdout" && fail "--version P printed the version"

((failures == 0)) && echo "info options answered without a display"
exit $((failures > 0))

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package in a configured and built tree (build/ unless
# given) with `cpack -G DEB`, then checks it as a distribution would:
# the files it must hold, its control fields, lintian (no error, no warning),
# appstreamcli on its AppStream metadata and desktop-file-validate on its
# desktop entry. Exits non-zero if any check fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${1:-build}

rm -f "$build"/zeilenwerk_*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$log" >&2; exit 1; }
debs=("$build"/zeilenwerk_*_"$(dpkg --print-architecture)".deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "check-package: no package made" >&2; exit 1; }
deb=${debs[0]}
echo "check-package: $deb"

failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree" || exit 1

# The desktop id is the desktop entry's name; icon and metadata follow it.
entries=("$tree"/usr/share/applications/*.desktop)
[[ ${#entries[@]} == 1 && -f ${entries[0]} ]] || fail "not one desktop entry: ${entries[*]}"
id=$(basename "${entries[0]}" .desktop)
for file in usr/bin/zeilenwerk \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "usr/share/metainfo/$id.metainfo.xml" \
    usr/share/man/man1/zeilenwerk.1.gz \
    usr/share/man/de/man1/zeilenwerk.1.gz \
    usr/share/doc/zeilenwerk/copyright \
    usr/share/doc/zeilenwerk/changelog.Debian.gz; do
    [[ -f $tree/$file ]] || fail "missing /$file"
done

[[ $(dpkg-deb -f "$deb" Section) == editors ]] || fail "Section is not editors"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6 libcups2; do
    [[ $depends =~ (^|, )$library( |,|$) ]] || fail "Depends lacks $library: $depends"
done

lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian"
appstreamcli validate --no-net "$tree/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli"
complaints=$(desktop-file-validate "${entries[0]}" 2>&1)
[[ -z $complaints ]] || fail "desktop-file-validate: $complaints"

exit $((failures > 0))

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages Zeilenwerk needs to build, run and test, and
# the German locale. Safe to run again: does nothing when all is in place.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-svg-dev
    libgl-dev libcups2-dev
    # asking the X clipboard's owner without waiting for it
    pkg-config libxcb1-dev
    # run: SVG icons, Qt's German dialog texts, the X11 platform plugin
    libqt6svg6 qt6-translations-l10n qt6-qpa-plugins fonts-dejavu-core
    # printing to a real queue; cups-pdf gives a queue that writes PDF files
    cups cups-client cups-filters printer-driver-cups-pdf
    # ... read back by the tests: pages and text of the PDF, the jobs the print system kept
    poppler-utils cups-ipp-utils
    # the end-to-end test: a private X server and session bus, input, screenshots
    xvfb x11-xkb-utils xdotool x11-utils imagemagick dbus dbus-x11 python3
    # ... and another X client that owns the clipboard
    xclip
    # ... and a small window manager that frames the windows
    openbox
    # ... and what a screen reader sees: the accessibility bus and its Python client
    at-spi2-core python3-pyatspi python3-gi
    # ... a real dark desktop theme (GTK's), and a GTK program that drags files onto the window
    qt6-gtk-platformtheme gir1.2-gtk-3.0
    # the session tests: a mocked login manager and session manager on private buses;
    # Qt's private headers to raise the session manager's commit request in-process
    python3-dbusmock qt6-base-private-dev
    # the formatting check
    clang-format
    # the fuzz targets: clang with its libFuzzer runtime
    clang libclang-rt-14-dev
    # the German clock format in the tests
    locales
    # the Debian package: cpack's dependency list and the checks a distribution runs
    dpkg-dev file lintian appstream desktop-file-utils
    # bench_keys_x11: keys through XTEST, screen changes through DAMAGE
    libx11-dev libxtst-dev libxdamage-dev
)

# Root installs directly; anyone else through sudo, which may ask for a password.
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null && as_root=(sudo)
fi

# Stops with what to do when there is neither root nor sudo.
need_root() {
    [[ $(id -u) -eq 0 || ${#as_root[@]} -gt 0 ]] && return 0
    echo "setup-deps: $1 needs root: run this script as root or as a user with sudo rights," >&2
    echo "setup-deps: or do it yourself: $2" >&2
    exit 1
}

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ $status == ii* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    need_root "installing packages" "apt-get install ${missing[*]}"
    echo "setup-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    need_root "generating the de_DE.UTF-8 locale" "enable de_DE.UTF-8 in /etc/locale.gen, run locale-gen"
    echo "setup-deps: generating de_DE.UTF-8"
    "${as_root[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'de_DE.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    "${as_root[@]}" locale-gen >/dev/null
fi

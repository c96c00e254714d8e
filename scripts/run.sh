#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the editor, installs it into build/install
# and starts it. Arguments go to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target zeilenwerk package_files -j "$(nproc)"
cmake --install build --prefix "$PWD/build/install" >/dev/null
exec build/install/bin/zeilenwerk "$@"

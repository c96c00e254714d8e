#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source includes a header of its own layer's superiors: each
# folder of src/ may include only the folders before it in this order.
set -uo pipefail
cd "$(dirname "$0")/../src" || exit 1
order=(core text files settings widgets print textarea dialogs desktop about editor app)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
for dir in */; do
    dir=${dir%/}
    [[ -n ${rank[$dir]:-} ]] || { echo "check-layers: src/$dir has no place in the order" >&2; status=1; continue; }
    while IFS=: read -r file line target; do
        [[ -n ${rank[$target]:-} ]] || continue
        if ((rank[$target] > rank[$dir])); then
            echo "check-layers: $file:$line includes $target/, a layer above $dir/" >&2
            status=1
        fi
    done < <(grep -n -o '^#include "[a-z]*/' -r "$dir" | sed -E 's|#include "([a-z]+)/$|\1|')
done
((status == 0)) && echo "check-layers: every include runs down the layers"
exit $status

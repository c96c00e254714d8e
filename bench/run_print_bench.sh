#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs bench_find_print --print against a private print system with a PDF
# queue, started here and stopped by its pid afterwards.
#   run_print_bench.sh BENCH_FIND_PRINT
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:?path of bench_find_print}
source "$here/../tests/print/private_cups.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-print-bench.XXXXXX")
chmod 755 "$work"
trap 'cups_stop; rm -rf "$work"' EXIT
cups_start "$work/cups" ZwPdf || { echo "run_print_bench: no private print system" >&2; exit 1; }
"$bench" --print

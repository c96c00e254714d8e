#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program against a private print system that this script starts
# and stops: first with a PDF queue, then, for the functions named after
# --stopped, once more after the print system has been stopped.
#   run_with_cups.sh TEST_PROGRAM WORKDIR [--stopped FUNCTION...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
work=$2
shift 2
stopped=()
if [[ ${1:-} == --stopped ]]; then
    shift
    stopped=("$@")
fi

source "$here/private_cups.sh"
rm -rf "$work"
mkdir -p "$work"
dir=$(mktemp -d "$work/cups.XXXXXX")
trap cups_stop EXIT
cups_start "$dir" ZwPdf
rc=$?
if ((rc == 77)); then
    echo "run_with_cups: no cupsd or no PDF driver here" >&2
    exit 77
fi
((rc == 0)) || { echo "run_with_cups: the private cupsd did not start" >&2; exit 1; }
export ZW_CUPS_JOBS_TEST=$here/completed-jobs.test ZW_CUPS_JOB_NAME_TEST=$here/job-name.test

status=0
"$program" || status=1
if ((${#stopped[@]})); then
    cups_stop
    ZW_CUPS_STOPPED=1 "$program" "${stopped[@]}" || status=1
fi
exit $status

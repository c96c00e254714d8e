#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private print system for the tests and benchmarks: a cupsd of its own,
# listening only on a socket in its own folder, with one queue that writes PDF
# to a file. Sourced; independent of any system-wide cupsd.
#
#   cups_start DIR QUEUE   starts it; exports CUPS_SERVER, ZW_CUPS_DIR,
#                          ZW_CUPS_QUEUE, ZW_CUPS_PDF, ZW_CUPS_PPD and ZW_CUPSD_PID
#   cups_stop              stops the cupsd it started, by its pid

cups_ppd() {
    local ppd
    for ppd in lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd \
        lsb/usr/cups-pdf/CUPS-PDF_opt.ppd; do
        if lpinfo -m 2>/dev/null | grep -q "^$ppd "; then
            echo "$ppd"
            return 0
        fi
    done
    return 1
}

cups_start() {
    local dir=$1 queue=$2
    command -v cupsd >/dev/null || return 77
    command -v lpadmin >/dev/null || return 77
    mkdir -p "$dir"/{spool,cache,state,tmp,log,out,ppd}
    # The filters and the file device run as lp: they must reach the folder.
    chmod 755 "$dir" "$dir"/{state,log,ppd}
    chmod 1777 "$dir"/cache
    chmod 1777 "$dir"/out "$dir"/tmp
    chmod 710 "$dir"/spool
    chgrp lp "$dir"/spool 2>/dev/null || true
    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
# Job files on disk at once: a completed job dropped from memory is reloaded
# from its file, which would otherwise still say "processing".
DirtyCleanInterval 0
MaxLogSize 0
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cat >"$dir/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF
    cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
    ZW_CUPSD_PID=$!
    export ZW_CUPSD_PID
    export CUPS_SERVER=$dir/cups.sock ZW_CUPS_DIR=$dir ZW_CUPS_QUEUE=$queue
    export ZW_CUPS_PDF=$dir/out/job.pdf
    local i
    for i in $(seq 100); do
        LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running' && break
        kill -0 "$ZW_CUPSD_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    LC_ALL=C lpstat -r 2>/dev/null | grep -q 'is running' || return 1
    local ppd
    ppd=$(cups_ppd) || return 77
    export ZW_CUPS_PPD=$ppd
    lpadmin -p "$queue" -E -v "file://$ZW_CUPS_PDF" -m "$ppd" || return 1
    lpadmin -d "$queue" || return 1
}

cups_stop() {
    [[ -n ${ZW_CUPSD_PID:-} ]] || return 0
    kill "$ZW_CUPSD_PID" 2>/dev/null
    wait "$ZW_CUPSD_PID" 2>/dev/null
    ZW_CUPSD_PID=
}

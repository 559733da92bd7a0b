#!/usr/bin/env bash
# telacct on the sample Telvo directory: the February 1992 report, then the
# syntax help. (Run by tools/demo.sh inside a copy of examples/.)
set -u
"$BIN/telacct" feb-92 | tr -d '\r'
echo
"$BIN/telacct" /? | tr -d '\r'
exit 0

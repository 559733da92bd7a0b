#!/usr/bin/env bash
# The address book: import the TAPCIS book, then sort the result by surname.
set -euo pipefail
show() { tr -d '\r\032' < "$1" | sed 's/^/    /'; }
echo "ADDRBOOK.DB before:"
show ADDRBOOK.DB
echo "USERID.CIS:"
show USERID.CIS
echo '$ bookimp'
"$BIN/bookimp"
echo '$ bookord addrbook.db'
"$BIN/bookord" addrbook.db
echo "ADDRBOOK.DB after:"
show ADDRBOOK.DB

#!/usr/bin/env bash
# outxlat on the sample outbox: converts OUTBOX.SND into OUTBOX.REP, then
# runs again, which appends the same messages a second time. (Run by
# tools/demo.sh inside a copy of examples/.)
set -u
# Files and console text as a PC shows them: CR LF and Ctrl-Z dropped, the
# code page turned into UTF-8, the progress steps one to a line.
show() {
  LC_ALL=C sed -e 's/\r$//' -e $'s/\xccEOM\xb9/<end marker>/' "$1" | tr -d '\032' |
    iconv -f CP437 -t UTF-8 | sed 's/^/    /'
}
console() { LC_ALL=C sed 's/\r$//' | tr '\r' '\n' | sed '/^$/d'; }
echo "OUTBOX.SND:"
show OUTBOX.SND
echo '$ outxlat outbox'
"$BIN/outxlat" outbox | console
echo "OUTBOX.REP:"
show OUTBOX.REP
echo '$ outxlat outbox.snd outbox.rep'
"$BIN/outxlat" outbox.snd outbox.rep | console
echo "OUTBOX.REP now holds the three messages twice: $(wc -c < OUTBOX.REP) bytes."
echo '$ outxlat outbox missing\reply.rep'
"$BIN/outxlat" outbox 'missing\reply.rep' 2>&1 | console
exit 0

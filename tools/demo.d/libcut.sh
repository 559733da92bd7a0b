#!/usr/bin/env bash
# libcut on the sample catalog: splits IBMSYS.CAT into one file per library,
# shows them, and runs again to show that a second run gives the same files.
# (Run by tools/demo.sh inside a copy of examples/.)
set -u
# Console text as a PC shows it: CR LF dropped, each progress step on a line.
console() { LC_ALL=C sed 's/\r$//' | tr '\r' '\n' | sed '/^$/d'; }
echo '$ libcut IBMSYS'
"$BIN/libcut" IBMSYS | console
for file in IBMSYS.L*; do
  echo "$file:"
  tr -d '\r' < "$file" | sed 's/^/    /'
done
sums=$(md5sum IBMSYS.L*)
echo '$ libcut IBMSYS.CAT'
"$BIN/libcut" IBMSYS.CAT | console
if [[ "$(md5sum IBMSYS.L*)" == "$sums" ]]; then
  echo "The second run wrote the same library files."
else
  echo "The second run wrote different library files!"
fi
echo '$ libcut'
"$BIN/libcut" | console
exit 0

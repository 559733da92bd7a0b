#!/usr/bin/env bash
# The desktop entry for gifview: desktop-file-validate finds nothing to say,
# it opens only as the handler of GIF pictures, and each of its commands (the default and every action) shows the sample
# picture; here the window is swapped for a PNG file, so no display is needed.
#   packaging/desktop_entry_test.sh GIFVIEW SOURCE_DIR
set -euo pipefail
gifview=$1
source=$(cd "$2" && pwd)
entry=$source/packaging/gifview.desktop
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The runs keep any state of theirs here, never in the machine's home.
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/home/state"
status=0

said=$(desktop-file-validate "$entry" 2>&1) || { echo "$said"; exit 1; }
[[ -z $said ]] || { echo "desktop-file-validate: $said"; status=1; }
# A handler for GIF pictures only: not in the menu, where it would start
# without a picture and show nothing.
grep -qx 'NoDisplay=true' "$entry" || { echo "the entry shows in the application menu"; status=1; }
grep -qx 'MimeType=image/gif;' "$entry" || { echo "the entry does not handle GIF pictures"; status=1; }

commands=$(sed -n 's/^Exec=//p' "$entry")
[[ $(wc -l <<<"$commands") -ge 5 ]] || { echo "fewer than five commands"; status=1; }
count=0
while read -r command; do
  count=$((count + 1))
  [[ $command == "env GIFVIEW_OUTPUT=window "*"gifview %f" ]] || { echo "unexpected command: $command"; status=1; continue; }
  png=$scratch/$count.png
  run=${command/GIFVIEW_OUTPUT=window/GIFVIEW_OUTPUT=$png}
  run=${run/gifview %f/$gifview $source/examples/SUNSET.GIF}
  if ! $run </dev/null >"$scratch/out" 2>&1 || [[ ! -s $png ]]; then
    echo "$command: no picture"; cat "$scratch/out"; status=1
  fi
done <<<"$commands"
# The actions show the picture on different adapters.
[[ $(cd "$scratch" && md5sum ./*.png | cut -d' ' -f1 | sort -u | wc -l) -ge 4 ]] ||
  { echo "the actions do not show different adapters"; status=1; }
exit $status

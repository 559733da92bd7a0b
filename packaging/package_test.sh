#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a scratch root
# and checks it: the files it holds, its dependencies, its man pages, and
# every program run from there on a copy of examples/, against the same run
# of the build's own programs.
#   packaging/package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The programs' state (the journals) goes into the scratch folder, never the
# user's.
export HOME=$scratch/home XDG_STATE_HOME=$scratch/home/state
mkdir -p "$HOME"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single .deb"; exit 1; }
deb=${debs[0]}
programs=(telacct gifview outxlat bookord bookimp libcut)

# The files, exactly: the same in the package and in a `cmake --install`.
expected=$(
  for p in "${programs[@]}"; do
    echo "./usr/bin/$p"
    echo "./usr/share/man/man1/$p.1.gz"
    echo "./usr/share/bash-completion/completions/$p"
    echo "./usr/share/fish/vendor_completions.d/$p.fish"
  done
  echo ./usr/lib/telvo-tools/gifview-terminal.so
  echo ./usr/share/zsh/vendor-completions/_telvo
  echo ./usr/share/fish/vendor_functions.d/__telvo_files.fish
  echo ./usr/share/fish/vendor_conf.d/telvo-tools.fish
  echo ./usr/lib/telvo-tools/telacct-rates-form.so
  echo ./usr/share/applications/gifview.desktop
  echo ./usr/share/doc/telvo-tools/copyright
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
diff <(sort <<<"$expected") <(sort <<<"$actual") || fail "the package holds other files"
DESTDIR=$scratch/install cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
installed=$(cd "$scratch/install" && find . ! -type d)
diff <(sort <<<"$expected") <(sort <<<"$installed") || fail "cmake --install installs other files"

# The shipped programs have no fault seam: no trace of TELVO_FAULT or of the
# seam's rules, in the package, the install and build/bin alike (the tests'
# twins in test-bin/ have both, which shows the check can see them).
seam_traces() {  # the program's strings and symbols that belong to the seam
  { strings -a "$1" | grep -F TELVO_FAULT; nm -C "$1" 2>/dev/null | grep -E 'dos::fault::(Configure|CallCount|OpName)'; } || true
}
for p in "${programs[@]}"; do
  for program in "$scratch/install/usr/bin/$p" "$build/bin/$p"; do
    [[ -z $(seam_traces "$program") ]] || fail "$program holds the fault seam: $(seam_traces "$program" | head -3)"
  done
  [[ -n $(seam_traces "$build/test-bin/$p") ]] || fail "no fault seam found in the test build's $p"
done
# Nor has the module that telacct loads for /R.
module=telacct-rates-form.so
for program in "$scratch/install/usr/lib/telvo-tools/$module" "$build/bin/$module"; do
  [[ -z $(seam_traces "$program") ]] || fail "$program holds the fault seam"
done
[[ -n $(seam_traces "$build/test-bin/$module") ]] || fail "no fault seam found in the test build's $module"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/telacct | strings -a | grep -qF TELVO_FAULT &&
  fail "the packaged telacct holds TELVO_FAULT"

# apropos finds all six under "telvo": each man page's NAME line, as man-db
# reads it, names the program and Telvo.
for p in "${programs[@]}"; do
  entry=$(lexgrog "$scratch/install/usr/share/man/man1/$p.1.gz" 2>&1)
  [[ $entry == *": \"$p - "*[Tt]elvo* ]] || fail "apropos entry of $p: $entry"
done

# Every library a program needs comes from a package the .deb depends on.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "no Depends field"
# The window library gifview loads at run time is recommended.
[[ $(dpkg-deb -f "$deb" Recommends) == *libsdl2-2.0-0* ]] || fail "SDL2 is not recommended"
dpkg -x "$deb" "$scratch/root"
# The modules the programs load included: telacct's rates form, gifview's
# terminal presenter.
needed=$(for elf in "${programs[@]/#/$scratch/root/usr/bin/}" "$scratch/root/usr/lib/telvo-tools/telacct-rates-form.so" \
                    "$scratch/root/usr/lib/telvo-tools/gifview-terminal.so"; do
  readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
# A report run loads no terminal library: only the rates form's module does.
readelf -d "$scratch/root/usr/bin/telacct" | grep -q 'NEEDED.*curses' && fail "telacct itself needs a curses library"
# Nor does a gifview run without a terminal: only its terminal module needs
# the terminal-picture and terminfo libraries.
readelf -d "$scratch/root/usr/bin/gifview" | grep -Eq 'NEEDED.*(chafa|tinfo|curses)' &&
  fail "gifview itself needs a terminal library"
readelf -d "$scratch/root/usr/lib/telvo-tools/gifview-terminal.so" | grep -q 'NEEDED.*chafa' ||
  fail "gifview's terminal module does not need the terminal-picture library"
[[ -n $needed ]] || fail "no program needs a library"
depends_on=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in $needed; do
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && !found { print $NF; found = 1 }')
  [[ -n $path ]] || { fail "$library is not installed"; continue; }
  # With a merged /usr the package database may name either spelling.
  real=$(readlink -f "$path")
  owner=$(dpkg -S "$path" "$real" "${real#/usr}" "/usr${real#/usr}" 2>/dev/null | sed -n '1s/:.*//p') || true
  [[ -n $owner ]] || { fail "no package holds $library"; continue; }
  grep -Fxq "$owner" <<<"$depends_on" || fail "a program needs $library from $owner, not in: $depends"
done

# The man pages are the sources, compressed.
for p in "${programs[@]}"; do
  page=$(find "$source" -name "$p.1" -not -path "$build/*" -print -quit)
  cmp -s <(gzip -dc "$scratch/root/usr/share/man/man1/$p.1.gz") "$page" || fail "man page $p.1.gz"
done
cmp -s "$scratch/root/usr/share/applications/gifview.desktop" "$source/packaging/gifview.desktop" ||
  fail "desktop entry"

# Each program on a copy of examples/, once installed, once as built.
run_all() {
  local bin=$1 work=$2
  cp -r "$source/examples/." "$work/"
  cd "$work"
  {
    echo "telacct: $("$bin/telacct" feb-92; echo "exit $?")"
    # Without a terminal the form says what it needs: the module was found.
    echo "telacct /R: $(setsid -w "$bin/telacct" /R </dev/null; echo "exit $?")"
    echo "outxlat: $("$bin/outxlat" outbox; echo "exit $?")"
    echo "bookimp: $("$bin/bookimp"; echo "exit $?")"
    echo "bookord: $("$bin/bookord" addrbook.db; echo "exit $?")"
    echo "libcut: $("$bin/libcut" IBMSYS; echo "exit $?")"
    echo "gifview: $(GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=sunset.png "$bin/gifview" SUNSET </dev/null; echo "exit $?")"
  } >"$work.log" 2>&1
  cd - >/dev/null
}
mkdir "$scratch/installed" "$scratch/built"
run_all "$scratch/root/usr/bin" "$scratch/installed"
run_all "$build/bin" "$scratch/built"
diff "$scratch/built.log" "$scratch/installed.log" || fail "console output differs"
diff -r "$scratch/built" "$scratch/installed" || fail "files differ"
# Both runs did their work: every program ended well and wrote its files.
[[ $(grep -c 'exit 0$' "$scratch/installed.log") -eq ${#programs[@]} ]] ||
  { cat "$scratch/installed.log"; fail "a program failed"; }
grep -q "The rates form needs a terminal" "$scratch/installed.log" || fail "telacct /R did not load its form"
for made in OUTBOX.REP IBMSYS.L1 sunset.png; do
  [[ -s $scratch/installed/$made ]] || fail "no $made"
done
cmp -s "$source/examples/ADDRBOOK.DB" "$scratch/installed/ADDRBOOK.DB" && fail "the book was not changed"

((failures == 0)) || exit 1
echo "package $(basename "$deb") checked"

#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of
# seconds (default 60), all at the same time, seeded from fuzz/seeds/<target>/ and,
# for the viewer, fuzz/seeds/gif/ and the external GIF corpus when it is present.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Undefined behaviour is a finding like a memory error: stop at the first.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target fuzzers
shopt -s nullglob
# The fuzz folder's build directory holds its libraries too: only the
# programs are targets.
targets=()
for file in build-fuzz/fuzz/*_fuzzer; do
  [[ -f $file && -x $file ]] && targets+=("$file")
done
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run_one() {
  local target=$1 name
  name=$(basename "$target")
  local corpus="$work/$name"
  mkdir -p "$corpus"
  local seeds=() limits=()
  [[ -d "fuzz/seeds/$name" ]] && seeds+=("fuzz/seeds/$name")
  if [[ $name == gif* ]]; then
    # Whole animations of the corpus take longer than the timeout on the
    # emulated adapters under the sanitizers; their first 32 KiB do not.
    limits+=(-max_len=32768)
    [[ -d fuzz/seeds/gif ]] && seeds+=("fuzz/seeds/gif")
    local gif_corpus=${TELVO_GIF_CORPUS:-$root/../shared/gif-corpus}
    [[ -d "$gif_corpus" ]] && seeds+=("$gif_corpus")
  fi
  # The targets share the machine's cores, so an input may take several times
  # its own time: only a minute counts as a hang.
  if "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "${limits[@]}" \
      -artifact_prefix="$work/$name-" "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs, no findings"
  else
    echo "fuzz $name: FINDING"
    tail -n 60 "$work/$name.log"
    return 1
  fi
}
pids=()
for target in "${targets[@]}"; do
  run_one "$target" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status

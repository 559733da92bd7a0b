# Sourced by the benchmark scripts.
# best_of_five COMMAND [PREPARE]: the shortest of five runs of COMMAND, in
# nanoseconds; PREPARE, when given, runs untimed before each run.
best_of_five() {
  local best="" start end
  for _ in 1 2 3 4 5; do
    [[ -n "${2:-}" ]] && "$2"
    start=$(date +%s%N)
    "$1"
    end=$(date +%s%N)
    if [[ -z "$best" ]] || ((end - start < best)); then best=$((end - start)); fi
  done
  echo "$best"
}

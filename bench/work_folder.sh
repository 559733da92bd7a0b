# Sourced by the benchmark scripts. Sets `work` to a new temporary folder,
# removed when the script ends, and prints which file system it is on.
#
# The folder lies in BENCH_DIR when that is set; otherwise in /dev/shm when
# that is a writable memory file system, else in ${TMPDIR:-/tmp}. In memory a
# sync costs nothing, so a program that syncs what it wrote (as the appending
# programs and bookord must before they end) is timed on the same work as a
# peer that does not; on a disk the scripts add peers that sync too.
bench_parent=${BENCH_DIR:-}
if [[ -z $bench_parent ]]; then
  if [[ -w /dev/shm && $(df --output=fstype /dev/shm 2>/dev/null | tail -n 1) == tmpfs ]]; then
    bench_parent=/dev/shm
  else
    bench_parent=${TMPDIR:-/tmp}
  fi
fi
work=$(mktemp -d "$bench_parent/telvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# df names ext4 as such, where stat says ext2/ext3.
work_file_system=$(df --output=fstype "$work" 2>/dev/null | tail -n 1 || true)
[[ -n $work_file_system ]] || work_file_system=$(stat -f -c %T "$work")
echo "work folder: $bench_parent ($work_file_system)"
# True when the work folder is in memory.
work_in_memory() { [[ $work_file_system == tmpfs || $work_file_system == ramfs ]]; }

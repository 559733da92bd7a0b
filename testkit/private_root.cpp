#include "testkit/private_root.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testkit {

namespace {

// Run by `sh -c` inside the new mount namespace, with the new root's mount
// point, the staged root files, the working folder and the command line as
// its arguments. The real root's folders are bound recursively, except the
// one that holds the new root: a recursive bind of that one would copy the
// new root's own mounts into it, so it is bound alone.
constexpr const char* kScript = R"sh(
set -e
root=$1; stage=$2; dir=$3; shift 3
mount -t tmpfs -o mode=0755 telvo-test-root "$root"
cp -a "$stage/." "$root/"
for entry in /* /.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  name=${entry#/}
  [ -e "$root/$name" ] && continue
  if [ -L "$entry" ]; then
    ln -s "$(readlink "$entry")" "$root/$name"
  elif [ -d "$entry" ]; then
    mkdir "$root/$name"
    case "$root/" in
      "$entry"/*) mount --bind "$entry" "$root/$name" ;;
      *) mount --rbind "$entry" "$root/$name" ;;
    esac
  fi
done
exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$dir" "$@"
)sh";

// Whether this process may make a mount namespace and mount a file system
// in it (at `mount_point`), as the run needs.
bool MayMountPrivately(const std::string& mount_point, std::string* why) {
  pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("telvo-test-root", mount_point.c_str(), "tmpfs", 0, nullptr) != 0) {
      _exit(errno);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *why = std::string("no private mount namespace with a file system of its own: ") +
         std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
  return false;
}

}  // namespace

std::optional<RunResult> RunWithPrivateRoot(const std::string& program, const std::vector<std::string>& arguments,
                                            const RunOptions& options,
                                            const std::map<std::string, std::string>& root_files, std::string* why) {
  TempDir mount_point, stage;
  if (!MayMountPrivately(mount_point.path(), why)) return std::nullopt;
  for (const auto& [name, bytes] : root_files) WriteFile(stage / name, bytes);
  std::vector<std::string> words = {"--mount", "--propagation", "private", "/bin/sh", "-c", kScript, "sh",
                                    mount_point.path(), stage.path(), options.working_directory, program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  RunOptions wrapped = options;
  wrapped.working_directory.clear();
  return Run("/usr/bin/unshare", words, wrapped);
}

}  // namespace testkit

#pragma once

// A file system of its own for a test (a tmpfs of a given size), where the
// test may mount one (root, as in CI); unmounted when the object goes.

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testkit {

class SmallFileSystem {
 public:
  // `options` as mount takes them for a tmpfs: "size=64k", "size=1m,nr_inodes=4".
  SmallFileSystem(const std::string& path, const std::string& options) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace testkit

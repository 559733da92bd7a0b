#pragma once

// The command line every benchmark generator shares:
//   GENERATOR FOLDER NAME... [ARGUMENT...]
// FOLDER is an existing folder the files are written into; a generator never
// writes anywhere else (not the current folder), and never over a file that
// exists: a name already taken, by a file, a folder or a link (even a
// dangling one), ends the run before anything is written. --help anywhere
// prints the usage and writes nothing; any other word that starts with `-`
// is refused, so that an option is never taken for a name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class GeneratorOutput {
 public:
  // `usage` is the text --help prints (it ends in a newline). The command
  // line must hold the folder and between `fewest` and `most` arguments
  // after it. Check `ended()` first: then the run ends with `exit_code()`.
  GeneratorOutput(int argc, char** argv, const char* usage, std::size_t fewest, std::size_t most)
      : program_(argc > 0 ? argv[0] : "generator") {
    if (std::size_t slash = program_.rfind('/'); slash != std::string::npos) program_.erase(0, slash + 1);
    std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    for (std::string_view word : words) {
      if (word == "--help") {
        std::fputs(usage, stdout);
        exit_code_ = std::fflush(stdout) == 0 ? 0 : 1;
        return;
      }
    }
    for (std::string_view word : words) {
      if (!word.empty() && word[0] == '-') {
        std::fprintf(stderr, "%s: unknown option %.*s (see --help)\n", program_.c_str(),
                     static_cast<int>(word.size()), word.data());
        exit_code_ = 2;
        return;
      }
    }
    if (words.empty() || words.size() - 1 < fewest || words.size() - 1 > most) {
      std::fputs(usage, stderr);
      exit_code_ = 2;
      return;
    }
    folder_name_ = words[0];
    arguments_.assign(words.begin() + 1, words.end());
    folder_ = open(folder_name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) Fail(folder_name_, errno);
  }
  ~GeneratorOutput() {
    if (folder_ >= 0) close(folder_);
  }
  GeneratorOutput(const GeneratorOutput&) = delete;
  GeneratorOutput& operator=(const GeneratorOutput&) = delete;

  bool ended() const { return exit_code_ >= 0; }
  int exit_code() const { return exit_code_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Fails the run (false) unless every name is a plain file name that is
  // not taken in the folder. Checked for all names before the first is made.
  bool NamesAreFree(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        std::fprintf(stderr, "%s: %s: not a file name\n", program_.c_str(), name.c_str());
        exit_code_ = 2;
        return false;
      }
      struct stat st;
      if (fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Fail(Shown(name), EEXIST);
      if (errno != ENOENT) return Fail(Shown(name), errno);
    }
    return true;
  }

  // A new file `name` in the folder, for writing; nullptr (the run failed,
  // said why) when it cannot be made, also when the name is taken by now.
  std::FILE* Create(const std::string& name) {
    if (!NamesAreFree({name})) return nullptr;
    int fd = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
      Fail(Shown(name), errno);
      if (fd >= 0) close(fd);
    }
    return file;
  }

  // Closes a file made by Create; false (the run failed, said why) when its
  // bytes did not all reach it.
  bool Finish(std::FILE* file, const std::string& name, bool written) {
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    return error == 0 || Fail(Shown(name), error);
  }

  // The path of `name` as messages show it.
  std::string Shown(const std::string& name) const { return folder_name_ + "/" + name; }

 private:
  bool Fail(const std::string& what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), what.c_str(), std::strerror(error));
    exit_code_ = 1;
    return false;
  }

  std::string program_;
  std::string folder_name_;
  std::vector<std::string> arguments_;
  int folder_ = -1;
  int exit_code_ = -1;
};

}  // namespace bench

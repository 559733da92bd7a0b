// Replays through each fuzz target's harness the target's seeds and every
// input a fuzzer once found a fault with (regressions/<target>/). A harness
// aborts on a fault; under the sanitizers a memory error fails the run too.
// A new finding goes in as the crash file libFuzzer wrote, renamed after what
// it shows, in regressions/<target>/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/harnesses.h"

namespace {

using Harness = std::function<void(const std::uint8_t*, std::size_t)>;

struct Target {
  const char* name;
  Harness harness;
};

Harness Gifview(const char* adapter) {
  return [adapter](const std::uint8_t* data, std::size_t size) { fuzz::RunGifview(adapter, data, size); };
}

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"telacct_files_fuzzer", fuzz::RunTelacct},   {"outxlat_fuzzer", fuzz::RunOutxlat},
      {"bookord_fuzzer", fuzz::RunBookord},         {"bookimp_fuzzer", fuzz::RunBookimp},
      {"libcut_fuzzer", fuzz::RunLibcut},           {"journal_fuzzer", fuzz::RunJournal},
      {"gif_vga_fuzzer", Gifview("vga")},
      {"gif_ega_fuzzer", Gifview("ega")},           {"gif_cga_fuzzer", Gifview("cga")},
      {"gif_hercules_fuzzer", Gifview("hercules")}, {"gif_et4000_fuzzer", Gifview("et4000")},
      {"gif_vesa_fuzzer", Gifview("vesa")},
  };
  return targets;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(directory)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Test listings name the target rather than dump its bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, SeedsAndFoundInputsRunClean) {
  const Target& target = GetParam();
  const std::filesystem::path root = FUZZ_INPUTS_DIR;
  // The viewer's targets share their seeds.
  const std::string seeds = std::string_view(target.name).starts_with("gif_") ? "gif" : target.name;
  std::vector<std::filesystem::path> inputs = FilesIn(root / "seeds" / seeds);
  ASSERT_FALSE(inputs.empty()) << "no seeds for " << target.name;
  for (const auto& path : FilesIn(root / "regressions" / target.name)) inputs.push_back(path);
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.string());
    std::string bytes = ReadAll(path);
    target.harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(Targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace

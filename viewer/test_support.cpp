/*
 * Scripts the key input of a fake screen kit, builds GIF files byte by byte and reads a text
 * listing of reference decodes. BuildGif has CodeWidths work out each code's width, packs the
 * codes with PackCodes and cuts the bytes up with SubBlocks. EncodeLzw makes codes for a recipe
 * from pixel indices and leaves their widths to CodeWidths. Fnv1a64 and HexHash bring bytes to
 * hash text like that which ReadReference keeps per image.
 */
#include "viewer/test_support.h"

#include <cstdio>
#include <unordered_map>

namespace gifview::testing {

using testkit::Hex;

std::uint16_t FakeKit::ReadKeyWord() {
  // Runs before the queue is looked at, so the callback can still supply the key this call
  // returns.
  if (on_key_read) on_key_read();
  if (keys.empty()) {
    log.push_back("key Esc (no more input)");
    return screen::kEscKey;
  }
  std::uint16_t word = keys.front();
  keys.pop_front();
  log.push_back("key " + Hex(word, 4));
  return word;
}

// widths needs an entry for each code. Codes 4, 1, 5 at 3 bits each gather as 4 + 8 + 320 = 332
// (0x14C) and come out as 4C 01, the last byte padded with zero bits.
std::vector<std::uint8_t> PackCodes(const std::vector<int>& codes, const std::vector<int>& widths) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t buffer = 0;
  int count = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    buffer |= static_cast<std::uint32_t>(codes[i]) << count;
    count += widths[i];
    while (count >= 8) {
      bytes.push_back(buffer & 0xFF);
      buffer >>= 8;
      count -= 8;
    }
  }
  if (count > 0) bytes.push_back(buffer & 0xFF);
  return bytes;
}

// 300 bytes become a 255-byte block, a 45-byte block and the closing 0; empty data gives just the
// 0. block must lie in 1..255, as the length is one byte and a step of 0 would not advance.
std::vector<std::uint8_t> SubBlocks(const std::vector<std::uint8_t>& data, std::size_t block) {
  std::vector<std::uint8_t> out;
  for (std::size_t at = 0; at < data.size(); at += block) {
    std::size_t n = std::min(block, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
  }
  out.push_back(0);
  return out;
}

std::vector<int> CodeWidths(const std::vector<int>& codes, int min_code_size) {
  const int clear = 1 << min_code_size;
  int next_free = clear + 2;
  int size = min_code_size + 1;
  bool have_old = false;
  std::vector<int> widths;
  for (int code : codes) {
    // Stored before the state moves on, so growth first shows in the following code. With a
    // minimum of 2, the clear code and the next three take 3 bits; the last two of them raise
    // next_free from 6 to 8, so the fifth takes 4.
    widths.push_back(size);
    if (code == clear) {
      next_free = clear + 2;
      size = min_code_size + 1;
      have_old = false;
    } else if (code == clear + 1) {
      // the decoder stops here; later codes keep the width
    } else if (!have_old) {
      // The first code after a clear has no predecessor to pair with, so it adds no entry.
      have_old = true;
    } else if (next_free < 4096) {
      ++next_free;
      if (next_free >= (1 << size) && size < 12) ++size;
    }
  }
  return widths;
}

// indices must be below the clear code. A miss emits the longest known run and files that run plus
// one index under a new code. {1, 1, 1} at size 2 gives 4, 1, 6, 5: the pair 1 1 becomes 6 and is
// used at once.
std::vector<int> EncodeLzw(const std::vector<std::uint8_t>& indices, int min_code_size) {
  const int clear = 1 << min_code_size;
  std::vector<int> codes{clear};
  std::unordered_map<std::uint32_t, int> table;
  int next_free = clear + 2;
  if (!indices.empty()) {
    int current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
      std::uint32_t key = (static_cast<std::uint32_t>(current) << 8) | indices[i];
      auto found = table.find(key);
      if (found != table.end()) {
        current = found->second;
        continue;
      }
      codes.push_back(current);
      if (next_free < 4096) {
        table[key] = next_free++;
      } else {
        // All 4096 codes are taken. The clear code makes CodeWidths start over too, and the next
        // run begins with a plain index.
        codes.push_back(clear);
        table.clear();
        next_free = clear + 2;
      }
      current = indices[i];
    }
    codes.push_back(current);
  }
  codes.push_back(clear + 1);
  return codes;
}

std::vector<std::uint8_t> BuildGif(const GifRecipe& recipe) {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto word = [&gif](int value) {
    gif.push_back(value & 0xFF);
    gif.push_back((value >> 8) & 0xFF);
  };
  word(recipe.screen_width);
  word(recipe.screen_height);
  int size_code = 0;
  while ((2 << size_code) < recipe.colours) ++size_code;
  gif.push_back(static_cast<std::uint8_t>(recipe.colours > 0 ? 0x80 | 0x70 | size_code : 0x70));
  gif.push_back(0);
  gif.push_back(0);
  for (int i = 0; i < recipe.colours; ++i) {
    auto grey = static_cast<std::uint8_t>(recipe.colours > 1 ? i * 255 / (recipe.colours - 1) : 0);
    gif.insert(gif.end(), {grey, grey, grey});
  }
  gif.push_back(0x2C);
  word(recipe.left);
  word(recipe.top);
  word(recipe.width);
  word(recipe.height);
  gif.push_back(recipe.interlaced ? 0x40 : 0x00);
  gif.push_back(static_cast<std::uint8_t>(recipe.min_code_size));
  std::vector<std::uint8_t> data = PackCodes(recipe.codes, CodeWidths(recipe.codes, recipe.min_code_size));
  std::vector<std::uint8_t> blocks = SubBlocks(data);
  gif.insert(gif.end(), blocks.begin(), blocks.end());
  gif.push_back(0x3B);
  return gif;
}

std::string ToString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace gifview::testing

#include <sstream>

#include "testkit/testkit.h"

namespace gifview::testing {

namespace {

int Field(const std::string& line, const std::string& name) {
  // The leading space keeps w from matching the tail of a longer name; the 2 below skips that
  // space and the equals sign.
  std::size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return 0;
  return std::atoi(line.c_str() + at + name.size() + 2);
}

std::string TextField(const std::string& line, const std::string& name) {
  std::size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  std::size_t start = at + name.size() + 2;
  // With no later space find returns npos, and the oversized count makes substr run to the end of
  // the line.
  return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

std::vector<ReferenceFile> ReadReference(const std::string& corpus_dir) {
  std::vector<ReferenceFile> files;
  std::istringstream text(testkit::ReadFile(corpus_dir + "/giflib-reference.txt").value_or(""));
  std::string line;
  while (std::getline(text, line)) {
    if (line.rfind("== ", 0) == 0) {
      files.emplace_back();
      files.back().path = line.substr(3);
    } else if (files.empty()) {
      // Lines ahead of the first heading have no file to belong to; the branches below rely on
      // files.back().
      continue;
    } else if (line.rfind("screen:", 0) == 0) {
      files.back().screen_width = Field(line, "w");
      files.back().screen_height = Field(line, "h");
      files.back().global_colours = Field(line, "gct");
    } else if (line.rfind("image ", 0) == 0) {
      ReferenceImage image;
      image.width = Field(line, "w");
      image.height = Field(line, "h");
      image.left = Field(line, "left");
      image.top = Field(line, "top");
      image.interlaced = Field(line, "interlace") != 0;
      image.local_colours = Field(line, "lct");
      image.raster_hash = TextField(line, "raster_fnv1a64");
      files.back().images.push_back(image);
    } else if (line.rfind("rc: ", 0) == 0) {
      files.back().decoded = line == "rc: 0";
    }
  }
  return files;
}

std::uint64_t Fnv1a64(const std::uint8_t* bytes, std::size_t count, std::uint64_t hash) {
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HexHash(std::uint64_t hash) {
  char text[20];
  // Sixteen digits with leading zeros, so 255 reads 00000000000000ff and equal hashes give equal
  // text.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace gifview::testing

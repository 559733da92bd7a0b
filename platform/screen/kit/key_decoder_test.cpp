/*
 * Runs byte strings through KeyDecoder and compares the words that come out with a table. Decode
 * gives each run a fresh decoder, so a button left held by one case cannot change the next, and
 * ends with an expiry. The same table is used whole, cut in two, and byte by byte, so a new row is
 * covered by all three. The last test drives a decoder by hand to look at its state between
 * pieces.
 */
#include "platform/screen/kit/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/screen/kit/screen_kit.h"

namespace screen {
namespace {

using Words = std::vector<std::uint16_t>;

struct DecodeCase {
  const char* name;
  // Filled from a literal, so a zero byte inside a case would end the string there.
  std::string bytes;
  Words words;  // after the bytes and an expiry (nothing more came)
};

// Clicks follow the buttons held after the press: left (1) then right (2) gives F0h - 3 = EDh,
// kBothClick. In the older mouse reports each value is sent plus 32, so a space is button 0
// (left), a quote mark 2 (right) and # 3 (release).
const DecodeCase kCases[] = {
    {"characters", "a\r\n", {'a', kEnterKey, 10}},
    {"lone Esc", "\x1b", {kEscKey}},
    {"two Escs", "\x1b\x1b", {kEscKey, kEscKey}},
    {"Esc then Enter", "\x1b\r", {kEscKey, kEnterKey}},
    {"Alt-x is no Esc", "\x1bx", {0x7800}},
    {"cursor keys", "\x1b[A\x1b[1;5D\x1bOB", {0x4800, 0x4B00, 0x5000}},
    {"function keys", "\x1bOP\x1b[21~\x1b[24~\x1b[1;2R", {0x3B00, 0x4400, 0x8600, 0x3D00}},
    {"keypad Enter", "\x1bOM", {kEnterKey}},
    {"Ctrl-Enter forms", "\x1b[13;5u\x1b[27;5;13~", {10, 10}},
    {"SGR left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {kLeftClick}},
    {"SGR right", "\x1b[<2;1;1M\x1b[<2;1;1m", {kRightClick}},
    {"SGR both: second press while first held", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<0;1;1m",
     {kLeftClick, kBothClick}},
    {"SGR right then left", "\x1b[<2;1;1M\x1b[<0;1;1M", {kRightClick, kBothClick}},
    {"SGR middle", "\x1b[<1;3;3M\x1b[<1;3;3m", {0xEC00}},
    {"SGR modifiers keep the button", "\x1b[<16;3;3M\x1b[<16;3;3m", {kLeftClick}},
    {"SGR wheel and motion give nothing", "\x1b[<64;3;3M\x1b[<65;3;3M\x1b[<32;4;4M\x1b[<35;4;4M", {}},
    {"X10 left, release, right", "\x1b[M !!\x1b[M#!!\x1b[M\"!!", {kLeftClick, kRightClick}},
    {"DA1 reply swallowed", "\x1b[?62;4;22c", {}},
    {"cell size reply swallowed", "\x1b[6;20;10t", {}},
    {"mode report swallowed", "\x1b[?1049;2$y", {}},
    {"cursor position report swallowed", "\x1b[12;40R", {}},
    {"kitty reply swallowed", "\x1b_Gi=31;OK\x1b\\", {}},
    {"OSC with BEL swallowed", "\x1b]11;rgb:0000/0000/0000\x07", {}},
    {"DCS reply swallowed", "\x1bP>|XTerm(379)\x1b\\x", {'x'}},
    {"string cut by a new Esc", "\x1b]11;rgb\x1b[A", {0x4800}},
    {"control inside a sequence counts", "\x1b[1\r", {kEnterKey}},
    {"CAN cancels a sequence", "\x1b[1\x18z", {'z'}},
    {"unfinished sequence dropped", "\x1b[1;", {}},
    {"reply between keys", "a\x1b[?6c\r", {'a', kEnterKey}},
};

Words Decode(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  std::deque<std::uint16_t> words;
  for (const std::string& piece : pieces) decoder.Feed(piece, &words);
  // Without this the lone Esc case would yield no word, since the decoder would still be waiting.
  decoder.Expire(&words);
  return Words(words.begin(), words.end());
}

TEST(KeyDecoder, Table) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode({c.bytes}), c.words);
  }
}

// Reads may end anywhere: every split of every case decodes the same.
TEST(KeyDecoder, SplitReadsDecodeTheSame) {
  for (const DecodeCase& c : kCases) {
    // Both pieces are non-empty: a three-byte sequence is cut at 1 and 2, a one-byte case not at
    // all.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      EXPECT_EQ(Decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.words);
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.push_back(std::string(1, b));
    EXPECT_EQ(Decode(bytes), c.words) << c.name << ", byte by byte";
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForExpiry) {
  KeyDecoder decoder;
  std::deque<std::uint16_t> words;
  decoder.Feed("\x1b", &words);
  EXPECT_TRUE(decoder.LoneEscapePending());
  EXPECT_TRUE(words.empty());
  // The bracket turns the pending Esc into a sequence, so an Esc timeout no longer applies.
  decoder.Feed("[", &words);
  EXPECT_FALSE(decoder.LoneEscapePending());
  // A late reply's tail after a pause is still swallowed, not read as keys.
  decoder.Feed("?62;4c", &words);
  EXPECT_TRUE(words.empty());
  EXPECT_FALSE(decoder.InSequence());
}

}  // namespace
}  // namespace screen

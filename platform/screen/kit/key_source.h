#pragma once

// Where the kit's key-or-button words come from.

#include <chrono>
#include <cstdint>
#include <deque>

#include "platform/screen/kit/key_decoder.h"

namespace screen {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Moves the words that have arrived to `words`, waiting at most `wait_ms`
  // for the first one (0: only what is there now).
  virtual void Collect(int wait_ms, std::deque<std::uint16_t>* words) = 0;
  // True once no key can come any more (the input ended, the window closed).
  virtual bool Ended() const = 0;
  // True while a mouse button is down whose release the source will report.
  virtual bool ButtonsHeld() const { return false; }
};

// Keys as bytes on a file descriptor: a terminal in raw mode, a pipe or a
// file. A lone Esc is the Esc key once `escape_timeout` passes with nothing
// after it, whether the caller waits or polls; the end of the input makes a
// pending Esc the key at once.
class ByteKeySource final : public KeySource {
 public:
  ByteKeySource(int fd, std::chrono::milliseconds escape_timeout)
      : fd_(fd), escape_timeout_(escape_timeout) {}

  void Collect(int wait_ms, std::deque<std::uint16_t>* words) override;
  bool Ended() const override { return ended_; }
  bool ButtonsHeld() const override { return decoder_.ButtonsHeld(); }
  // Bytes someone else read from the descriptor, taken as if read here.
  void Inject(std::string_view bytes);

 private:
  // Reads once; false when nothing came before `wait_ms`.
  bool ReadSome(int wait_ms, std::deque<std::uint16_t>* words);

  int fd_;
  std::chrono::milliseconds escape_timeout_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point escape_time_{};
  bool ended_ = false;
  std::deque<std::uint16_t> injected_;
};

}  // namespace screen

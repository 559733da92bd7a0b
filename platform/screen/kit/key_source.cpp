/*
 * Feeds bytes from a descriptor to the decoder and decides when a pending Esc has waited long
 * enough. Collect drains what is there, then sleeps in poll until a word, the deadline or the Esc
 * timeout.
 */
#include "platform/screen/kit/key_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace screen {

bool ByteKeySource::ReadSome(int wait_ms, std::deque<std::uint16_t>* words) {
  pollfd entry{fd_, POLLIN, 0};
  int ready = poll(&entry, 1, wait_ms);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  char bytes[4096];
  ssize_t got = read(fd_, bytes, sizeof bytes);
  // True means try again, not that words were added.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {
    // End of the input (or a hung-up terminal): nothing more will come.
    decoder_.Expire(words);
    ended_ = true;
    return false;
  }
  decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), words);
  if (decoder_.LoneEscapePending()) escape_time_ = std::chrono::steady_clock::now();
  return true;
}

void ByteKeySource::Inject(std::string_view bytes) {
  decoder_.Feed(bytes, &injected_);
  if (decoder_.LoneEscapePending()) escape_time_ = std::chrono::steady_clock::now();
}

void ByteKeySource::Collect(int wait_ms, std::deque<std::uint16_t>* words) {
  // Input that has ended brings nothing more: the poll between two rows costs nothing.
  if (ended_ && injected_.empty()) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  // Counted before the injected words go in, so these alone end the wait.
  std::size_t had = words->size();
  words->insert(words->end(), injected_.begin(), injected_.end());
  injected_.clear();
  while (!ended_) {
    // Take everything already there.
    while (!ended_ && ReadSome(0, words)) {
    }
    Clock::time_point now = Clock::now();
    // Checked only after draining, so the rest of a sequence that has already arrived is decoded
    // before Esc can expire.
    if (decoder_.LoneEscapePending() && now >= escape_time_ + escape_timeout_) decoder_.Expire(words);
    if (ended_ || words->size() > had || now >= deadline) return;
    Clock::time_point until = deadline;
    // With a 1000 ms wait and a 50 ms Esc timeout, poll sleeps 50 ms at most.
    if (decoder_.LoneEscapePending()) until = std::min(until, escape_time_ + escape_timeout_);
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    ReadSome(static_cast<int>(std::max<long long>(wait, 0)), words);
  }
}

}  // namespace screen

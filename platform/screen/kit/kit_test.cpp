#include "platform/screen/kit/kit.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "testkit/fake_machine.h"

namespace screen {
namespace {

// A kit whose keys come from a pipe the test writes into.
class PipeKit {
 public:
  PipeKit() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    KitParts parts;
    parts.text = std::make_unique<PlainTextScreen>();
    parts.keys = std::make_unique<ByteKeySource>(read_fd_, std::chrono::milliseconds(30));
    parts.presenter = std::make_unique<present::NonePresenter>();
    kit = std::make_unique<Kit>(machine, std::move(parts));
  }
  ~PipeKit() {
    kit.reset();
    close(read_fd_);
    if (write_fd_ >= 0) close(write_fd_);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(write_fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void EndInput() {
    close(write_fd_);
    write_fd_ = -1;
  }

  // Bytes written and not read yet.
  int Unread() const {
    int count = 0;
    ioctl(read_fd_, FIONREAD, &count);
    return count;
  }

  testkit::FakeMachine machine;
  std::unique_ptr<Kit> kit;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

TEST(Kit, KeysAndClicksInOrder) {
  PipeKit p;
  p.Send("x\x1b[<0;5;5M\x1b[?62c\r");
  std::vector<std::uint16_t> words;
  for (int i = 0; i < 3; ++i) words.push_back(p.kit->ReadKeyWord());
  EXPECT_EQ(words, (std::vector<std::uint16_t>{'x', kLeftClick, kEnterKey}));
  EXPECT_FALSE(p.kit->KeyPressed());
}

// Polled between rows, a lone Esc becomes the key once its timeout passes,
// without anything else arriving.
TEST(Kit, LoneEscWhilePolling) {
  PipeKit p;
  p.Send("\x1b");
  while (!p.kit->KeyPressed()) {
  }
  EXPECT_EQ(p.kit->ReadKeyWord(), kEscKey);
}

TEST(Kit, EscSequenceIsNoEsc) {
  PipeKit p;
  p.Send("\x1b[A");
  while (!p.kit->KeyPressed()) {
  }
  EXPECT_EQ(p.kit->ReadKeyWord(), 0x4800);
}

TEST(Kit, EndOfInputEndsOnlyAWaitForTheUser) {
  PipeKit p;
  p.Send("a");
  p.EndInput();
  EXPECT_TRUE(p.kit->KeyPressed());
  EXPECT_EQ(p.kit->ReadKeyWord(), 'a');
  // While drawing, the end of the input is no key ...
  EXPECT_FALSE(p.kit->KeyPressed());
  // ... a wait ends as Esc ...
  EXPECT_EQ(p.kit->ReadKeyWord(), kEscKey);
  // ... and once the viewer waits for the user, polling sees it too.
  p.kit->PictureComplete();
  EXPECT_TRUE(p.kit->KeyPressed());
  EXPECT_EQ(p.kit->ReadKeyWord(), kEscKey);
}

TEST(Kit, EscAtTheEndOfInputIsTheKey) {
  PipeKit p;
  p.Send("\x1b");
  p.EndInput();
  EXPECT_TRUE(p.kit->KeyPressed());
  EXPECT_EQ(p.kit->ReadKeyWord(), kEscKey);
}

TEST(Kit, DiscardMouseEventsKeepsKeys) {
  PipeKit p;
  p.Send("\x1b[<0;1;1Ma\x1b[<2;1;1Mb");
  p.EndInput();
  p.kit->DiscardMouseEvents();
  EXPECT_EQ(p.kit->ReadKeyWord(), 'a');
  EXPECT_EQ(p.kit->ReadKeyWord(), 'b');
}

// The click that ends the wait is released after the kit has read it; the
// release is taken before the screen (and mouse reporting) is given back.
TEST(Kit, RestoreTakesTheReleaseOfAHeldButton) {
  PipeKit p;
  p.Send("\x1b[<0;1;1M");
  EXPECT_EQ(p.kit->ReadKeyWord(), kLeftClick);
  p.Send("\x1b[<0;1;1m");
  p.kit->RestoreScreen();
  EXPECT_EQ(p.Unread(), 0);
}

TEST(Kit, DelayTakesItsTime) {
  PipeKit p;
  auto start = std::chrono::steady_clock::now();
  p.kit->Sound(440);
  p.kit->Delay(100);
  p.kit->NoSound();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace screen

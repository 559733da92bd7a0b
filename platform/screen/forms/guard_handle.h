#pragma once

// The terminal guard every full-screen program uses
// (platform/screen/terminal_guard.h), for the form's ncurses code: ncurses
// declares a `struct screen`, which hides the guard's namespace there.

#include <memory>
#include <string_view>

namespace forms {

class GuardHandle {
 public:
  // Engages the guard on the terminal `fd` (its modes saved, put back on
  // every way out; Ctrl-Z handled). nullptr when another guard is active.
  static std::unique_ptr<GuardHandle> Engage(int fd);
  ~GuardHandle();  // puts the terminal back
  GuardHandle(const GuardHandle&) = delete;
  GuardHandle& operator=(const GuardHandle&) = delete;

  void SetCleanup(std::string_view bytes);
  void SetResume(std::string_view bytes);
  // True once after the process was stopped and continued.
  bool ServiceContinue();
  // The terminal's interrupt (Ctrl-C) and suspend (Ctrl-Z) characters; -1
  // for none. SuspendAsTheKeyWould stops the program as the suspend key does.
  int InterruptCharacter() const;
  int SuspendCharacter() const;
  void SuspendAsTheKeyWould();

 private:
  struct Guard;
  explicit GuardHandle(std::unique_ptr<Guard> guard);
  std::unique_ptr<Guard> guard_;
};

}  // namespace forms

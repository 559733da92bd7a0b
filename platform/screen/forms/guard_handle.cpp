/*
 * Passes the form's calls on to a terminal guard kept behind a privately declared struct; Engage
 * creates both, and destroying the handle destroys both.
 */
#include "platform/screen/forms/guard_handle.h"

#include "platform/screen/terminal_guard.h"

namespace forms {

struct GuardHandle::Guard {
  std::unique_ptr<screen::TerminalGuard> guard;
};

std::unique_ptr<GuardHandle> GuardHandle::Engage(int fd) {
  auto guard = std::make_unique<Guard>();
  guard->guard = screen::TerminalGuard::Engage({fd, fd, false, true});
  // A handle is built only around a live guard, so the forwarding methods below dereference
  // without a check.
  if (guard->guard == nullptr) return nullptr;
  // The constructor is private, out of std::make_unique's reach.
  return std::unique_ptr<GuardHandle>(new GuardHandle(std::move(guard)));
}

GuardHandle::GuardHandle(std::unique_ptr<Guard> guard) : guard_(std::move(guard)) {}

// Defaulted here because unique_ptr needs the complete Guard to delete it.
GuardHandle::~GuardHandle() = default;

void GuardHandle::SetCleanup(std::string_view bytes) { guard_->guard->SetCleanup(bytes); }

void GuardHandle::SetResume(std::string_view bytes) { guard_->guard->SetResume(bytes); }

bool GuardHandle::ServiceContinue() { return guard_->guard->ServiceContinue(); }

int GuardHandle::InterruptCharacter() const { return guard_->guard->InterruptCharacter(); }

int GuardHandle::SuspendCharacter() const { return guard_->guard->SuspendCharacter(); }

void GuardHandle::SuspendAsTheKeyWould() { guard_->guard->SuspendAsTheKeyWould(); }

}  // namespace forms

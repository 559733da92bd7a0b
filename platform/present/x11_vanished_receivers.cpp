#include "platform/present/x11_vanished_receivers.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace present {

namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);

// Xlib calls its error handler without a context of ours.
XErrorHandler previous_handler = nullptr;

int LetVanishedReceiverPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

SetErrorHandler SetterOf(void* xlib) {
  return reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
}

}  // namespace

X11VanishedReceivers::X11VanishedReceivers() {
  // The library SDL uses, only if it is loaded already: its handler is the process's.
  xlib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib_ == nullptr) return;
  SetErrorHandler set = SetterOf(xlib_);
  if (set == nullptr) {
    dlclose(xlib_);
    xlib_ = nullptr;
    return;
  }
  previous_handler = set(LetVanishedReceiverPass);
}

X11VanishedReceivers::~X11VanishedReceivers() {
  if (xlib_ == nullptr) return;
  SetterOf(xlib_)(previous_handler);
  previous_handler = nullptr;
  dlclose(xlib_);
}

}  // namespace present

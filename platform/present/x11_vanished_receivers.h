#pragma once

// SDL wakes its own event wait by an X message to its window, sent on a second
// connection of its own. The X server may take such a message only after the
// window's destruction on the first connection, and answers it with BadWindow,
// which Xlib's default handler reports when SDL closes its connections, ending
// the program with exit code 1. A BadWindow of X_SendEvent only says that the
// receiver is gone; for as long as this object lives, that error is let pass
// and every other X error goes to the handler that was set before. SDL keeps
// the handler it finds when its video starts and sets it again before it closes
// its connections: this object is made first and ends after SDL_Quit.
// Without the X11 client library in the process (no X11 video) it does nothing.

namespace present {

class X11VanishedReceivers {
 public:
  X11VanishedReceivers();
  ~X11VanishedReceivers();
  X11VanishedReceivers(const X11VanishedReceivers&) = delete;
  X11VanishedReceivers& operator=(const X11VanishedReceivers&) = delete;

 private:
  void* xlib_ = nullptr;
};

}  // namespace present

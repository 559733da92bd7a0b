// gifview: shows a GIF picture as a PC graphics adapter shows it. The
// adapter is chosen by GIFVIEW_ADAPTER, where the picture goes by
// GIFVIEW_OUTPUT (read by the screen kit).

#include <cstdlib>

#include "viewer/run_gifview.h"

int main(int argc, char** argv) {
  const char* adapter = std::getenv("GIFVIEW_ADAPTER");
  return gifview::RunGifview({argv + 1, argv + argc}, adapter != nullptr ? adapter : "", screen::CreateScreenKit);
}

// Prints the pointer the display shows now: its size, hot spot and a hash of its pixels, so that a test can
// tell one pointer picture from another.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return 1;
  uint64_t hash = 1469598103934665603ull;
  for (int i = 0; i < image->width * image->height; ++i) hash = (hash ^ (image->pixels[i] & 0xFFFFFFFFul)) * 1099511628211ull;
  std::printf("%dx%d@%d,%d %016llx\n", image->width, image->height, image->xhot, image->yhot,
              static_cast<unsigned long long>(hash));
  XFree(image);
  XCloseDisplay(display);
  return 0;
}

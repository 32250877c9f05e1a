#pragma once
// A picture in memory as the screen shows it: rows of 32-bit pixels 0xAARRGGBB, top row first.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, row by row

  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel at (x, y) as 0xRRGGBB; 0 outside the bitmap.
  uint32_t rgb(int x, int y) const;
};

// Writes the bitmap as a PNG file at a path of the suite (drive or host path). The file appears complete
// or not at all: it is written beside its place and renamed over it. False when it could not be written.
bool savePng(const Bitmap& bitmap, const std::string& path);

}  // namespace platform

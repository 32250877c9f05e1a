/*
 * Composes one frame of a slice-by-slice wipe into a caller-owned destination from two
 * caller-owned sources. The exported setters fill one global Settings. SetDestination and a
 * "Slice" change recompute the slice split. Blend checks readiness before each frame, so calls
 * made out of order only leave it writing nothing. blend derives from the progress how many rows
 * of source 1 have rolled into each slice, and copyRows moves those rows, clipped to the narrowest
 * row of the three pictures.
 */
#include "imgblend/imgblend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define IMGBLEND_EXPORT __attribute__((visibility("default")))

namespace {

struct Picture {
  uint8_t* pixels = nullptr;
  int64_t rowLength = 0;  // bytes, padded to a multiple of 4
  int32_t rows = 0;
};

struct Settings {
  Picture source0, source1, destination;
  int32_t rowCount = 0;  // rows composed
  int32_t slice = 30;    // rows per slice
  float delay = 2.0f;    // rows of progress between neighbouring slices
  int32_t slices = 0;    // whole slices
  int32_t rest = 0;      // rows of the last, partial slice
};

Settings settings;

// Example: width 5 is 15 bytes of pixels, padded to a row of 16. A negative height counts as 0
// rows.
Picture pictureOf(void* pixels, int32_t width, int32_t height) {
  Picture picture;
  picture.pixels = static_cast<uint8_t*>(pixels);
  picture.rowLength = width > 0 ? (int64_t{width} * 3 + 3) & ~int64_t{3} : 0;
  picture.rows = std::max(height, 0);
  return picture;
}

// Example: 100 rows in slices of 30 give 3 whole slices and a rest of 10 rows. A slice below 1
// gives none, and readyToBlend then refuses to blend.
void cutIntoSlices() {
  if (settings.slice < 1) {
    settings.slices = settings.rest = 0;
    return;
  }
  settings.slices = settings.rowCount / settings.slice;
  settings.rest = settings.rowCount % settings.slice;
}

// Every buffer there, each holding the rows composed, and slices of at least one row.
bool readyToBlend() {
  for (const Picture* picture : {&settings.source0, &settings.source1, &settings.destination})
    if (picture->pixels == nullptr || picture->rows < settings.rowCount) return false;
  return settings.slice >= 1;
}

// Copies count rows; a run of rows that are contiguous in both pictures goes in one piece.
void copyRows(const Picture& to, int64_t toRow, const Picture& from, int64_t fromRow, int64_t count,
              int64_t rowLength) {
  if (count <= 0 || rowLength <= 0) return;
  uint8_t* target = to.pixels + toRow * to.rowLength;
  const uint8_t* source = from.pixels + fromRow * from.rowLength;
  // Only when both pictures are packed at exactly the copied length do the rows form one
  // contiguous run. memmove allows the destination and source buffers to overlap.
  if (to.rowLength == rowLength && from.rowLength == rowLength) {
    std::memmove(target, source, static_cast<size_t>(count * rowLength));
    return;
  }
  for (int64_t row = 0; row < count; ++row)
    std::memmove(target + row * to.rowLength, source + row * from.rowLength, static_cast<size_t>(rowLength));
}

void blend(float progress) {
  const Settings& s = settings;
  const int64_t rowLength = std::min({s.source0.rowLength, s.source1.rowLength, s.destination.rowLength});
  // Example: delay 2 and 3 whole slices of 30 rows give 2·3+30 = 36 steps. At progress 0.5, p is
  // 18: slice 0 gets 18−3·2 = 12 new rows, while the partial last slice (18−0) is already full at
  // its 10 rows.
  const int64_t total = std::llabs(static_cast<int64_t>(std::trunc(s.delay))) * s.slices + s.slice;
  double reached = static_cast<double>(total) * progress;
  if (!(reached > 0)) reached = 0;  // NaN too
  const int64_t p = static_cast<int64_t>(std::min(reached, static_cast<double>(total)));
  for (int64_t i = 0; i <= s.slices; ++i) {
    const int64_t height = i < s.slices ? s.slice : s.rest;
    const int64_t first = i * s.slice;
    float moved = static_cast<float>(p) - static_cast<float>(s.slices - i) * s.delay;
    moved = std::clamp(moved, 0.0f, static_cast<float>(height));
    const int64_t newRows = static_cast<int64_t>(moved);
    // The bottom newRows rows of the slice in source 1 land at its top, so the new picture slides
    // down into the slice. The rows below it still come from source 0.
    copyRows(s.destination, first, s.source1, first + height - newRows, newRows, rowLength);
    copyRows(s.destination, first + newRows, s.source0, first + newRows, height - newRows, rowLength);
  }
}

}  // namespace

extern "C" {

IMGBLEND_EXPORT void SetSource0(void* pixels, int32_t width, int32_t height) {
  settings.source0 = pictureOf(pixels, width, height);
}

IMGBLEND_EXPORT void SetSource1(void* pixels, int32_t width, int32_t height) {
  settings.source1 = pictureOf(pixels, width, height);
}

IMGBLEND_EXPORT void SetDestination(void* pixels, int32_t width, int32_t height) {
  settings.destination = pictureOf(pixels, width, height);
  settings.rowCount = std::min({settings.destination.rows, settings.source0.rows, settings.source1.rows});
  cutIntoSlices();
}

IMGBLEND_EXPORT int32_t SetParam(const char* name, int32_t value) {
  if (name != nullptr && std::strcmp(name, "Delay") == 0) {
    settings.delay = static_cast<float>(value * 0.001);
    return 0;
  }
  if (name != nullptr && std::strcmp(name, "Slice") == 0) {
    settings.slice = value;
    cutIntoSlices();
  }
  return 1;
}

IMGBLEND_EXPORT int32_t Blend(float progress) {
  if (readyToBlend()) blend(progress);
  return 1;
}

IMGBLEND_EXPORT void Begin(void) {}
IMGBLEND_EXPORT void End(void) {}
}

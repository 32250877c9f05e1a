// imgblend composing frames of a transition between two 1920 x 1080 pictures, against a memcpy of the
// destination's bytes in the same run: a frame is whole rows copied from the two pictures, so the goal is
// at most 1.2 times the plain copy.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imgblend/imgblend.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 25, kRounds = 7;
constexpr size_t kRow = size_t{kWidth} * 3;  // 5760 bytes, already a multiple of 4
constexpr size_t kBytes = kRow * kHeight;

std::vector<uint8_t> picture(uint8_t seed) {
  std::vector<uint8_t> bytes(kBytes);
  // Each row differs from the 255 rows around it, so a row copied from the wrong place shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / kRow * 7 + seed);
  return bytes;
}

bool sameRow(const std::vector<uint8_t>& a, size_t rowA, const std::vector<uint8_t>& b, size_t rowB) {
  return std::memcmp(a.data() + rowA * kRow, b.data() + rowB * kRow, kRow) == 0;
}

// A frame half way through, slice by slice (30 rows, the start setting): the new picture has rolled in
// from the slice's top, so its first n rows are the last n rows of the slice in the new picture and the
// rest are the old picture's rows in place. Some slices have begun and some not, or nothing moved.
void requireHalfWayFrame(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& old,
                         const std::vector<uint8_t>& fresh) {
  constexpr size_t kSlice = 30;
  size_t newRows = 0;
  for (size_t top = 0; top < kHeight; top += kSlice) {
    const size_t height = std::min(kSlice, kHeight - top);
    size_t rolledIn = 0;
    while (rolledIn < height && !sameRow(frame, top + rolledIn, old, top + rolledIn)) ++rolledIn;
    for (size_t row = 0; row < height; ++row) {
      const bool right = row < rolledIn ? sameRow(frame, top + row, fresh, top + height - rolledIn + row)
                                        : sameRow(frame, top + row, old, top + row);
      bench::require(right, "imgblend: row " + std::to_string(top + row) + " of the half-way frame is wrong");
    }
    newRows += rolledIn;
  }
  bench::require(newRows > 0 && newRows < kHeight, "imgblend: the half-way frame is not a mix of the two pictures");
}

}  // namespace

int main() {
  std::vector<uint8_t> old = picture(1), fresh = picture(2), destination(kBytes), copy(kBytes);
  SetSource0(old.data(), kWidth, kHeight);
  SetSource1(fresh.data(), kWidth, kHeight);
  SetDestination(destination.data(), kWidth, kHeight);

  double blendSeconds = 1e300, copySeconds = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    blendSeconds = std::min(blendSeconds, bench::secondsOf([&] {
      for (int frame = 0; frame < kFrames; ++frame) Blend(static_cast<float>(frame) / (kFrames - 1));
    }));
    copySeconds = std::min(copySeconds, bench::secondsOf([&] {
      for (int frame = 0; frame < kFrames; ++frame) {
        std::memcpy(copy.data(), frame % 2 ? old.data() : fresh.data(), kBytes);
        asm volatile("" : : "r"(copy.data()) : "memory");  // the copy counts as used
      }
    }));
  }
  // The last frame of a transition with a whole-row delay is the new picture, the first the old one.
  bench::require(destination == fresh, "imgblend: the last frame is not the new picture");
  Blend(0.5f);
  requireHalfWayFrame(destination, old, fresh);
  Blend(0.0f);
  bench::require(destination == old, "imgblend: the first frame is not the old picture");
  bench::report("imgblend: 25 frames of 1920 x 1080 (<= 1.2x)", blendSeconds, "memcpy x 25", copySeconds, 1 / 1.2);
  return 0;
}

// imgblend composing frames of a transition between two 1920 x 1080 pictures, against a memcpy of the
// destination's bytes in the same run: a frame is whole rows copied from the two pictures, so the goal is
// at most 1.2 times the plain copy.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "imgblend/imgblend.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 25, kRounds = 7;
constexpr size_t kBytes = size_t{kWidth} * 3 * kHeight;  // rows of 5760 bytes, already a multiple of 4

std::vector<uint8_t> picture(uint8_t seed) {
  std::vector<uint8_t> bytes(kBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
  return bytes;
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
  bool last = destination == fresh;
  Blend(0.0f);
  if (!last || destination != old) {
    std::printf("imgblend composed wrong frames\n");
    return 1;
  }
  bench::report("imgblend: 25 frames of 1920 x 1080 (<= 1.2x)", blendSeconds, "memcpy x 25", copySeconds, 1 / 1.2);
  return 0;
}

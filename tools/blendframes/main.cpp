// blendframes: the picture transition of imgblend.so as PNG frames, driven as the host drives it: both
// pictures and the destination as 24-bit bottom-up bitmaps, the parameters, then Blend per frame.
//
//   blendframes OUT_FOLDER [--frames N] [--slice ROWS] [--delay THOUSANDTHS]
//
// The old picture is an evening sky with a sun, the new one coloured bands with a dial; frame K of N is
// Blend(K / (N - 1)), written as OUT_FOLDER/frame-KK.png.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/basic.h"
#include "platform/graphics/bitmap.h"
#include "platform/library.h"

namespace {

// The size of both pictures and of the destination.
constexpr int kWidth = 320, kHeight = 240;

// A 24-bit bitmap as the library takes it: rows padded to 4 bytes, the bottom row first, pixels B, G, R.
struct Dib {
  int width, height, rowLength;
  std::vector<uint8_t> bytes;
  // Rows are rounded up to a multiple of 4 bytes: width 320 gives 960, already a multiple, and
  // width 5 gives 15, rounded up to 16.
  Dib(int w, int h) : width(w), height(h), rowLength((w * 3 + 3) / 4 * 4), bytes(size_t(rowLength) * h) {}
  // Row 0 from the top is stored last: yFromTop 0 lands at row height - 1.
  void set(int x, int yFromTop, uint32_t rgb) {
    uint8_t* at = bytes.data() + size_t(height - 1 - yFromTop) * rowLength + size_t(x) * 3;
    at[0] = rgb & 0xFF;
    at[1] = rgb >> 8 & 0xFF;
    at[2] = rgb >> 16 & 0xFF;
  }
  // Converts back to top-down pixels with full alpha, in the form savePng takes.
  platform::Bitmap bitmap() const {
    platform::Bitmap out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* at = bytes.data() + size_t(height - 1 - y) * rowLength + size_t(x) * 3;
        out.pixels[size_t(y) * width + x] = 0xFF000000u | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
      }
    return out;
  }
};

// Linear blend per channel, rounded, with alpha left at 0. t 0 gives a and t 1 gives b; channels
// 0x00 and 0xFF at t 0.5 give lround(127.5), which is 128.
uint32_t mix(uint32_t a, uint32_t b, double t) {
  auto channel = [&](int shift) {
    return uint32_t(std::lround((a >> shift & 0xFF) * (1 - t) + (b >> shift & 0xFF) * t)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

Dib eveningSky() {
  Dib dib(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // A top-to-bottom gradient with a disc of radius 36 at (220, 150). Rows below 190 get their
      // own gradient over the last 50 rows, drawn over the sun.
      uint32_t sky = mix(0x1B2A6B, 0xF29E4C, double(y) / kHeight);
      double sun = std::hypot(x - 220.0, y - 150.0);
      if (sun < 36) sky = 0xFFE38A;
      if (y > 190) sky = mix(0x2E3B2A, 0x14190F, double(y - 190) / 50);
      dib.set(x, y, sky);
    }
  return dib;
}

Dib colouredBands() {
  Dib dib(kWidth, kHeight);
  const uint32_t bands[] = {0xD7263D, 0xF46036, 0xE2C044, 0x2E933C, 0x1B998B, 0x3D5A80};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The band changes every 48 pixels and shifts with y / 2, so the bands slant. Inside the
      // ring between radii 60 and 72 around (110, 110), pixels within 0.05 rad of angle -0.8 draw
      // a dark hand.
      uint32_t colour = bands[(x + y / 2) / 48 % 6];
      double ring = std::hypot(x - 110.0, y - 110.0);
      if (ring > 60 && ring < 72) colour = 0xFFFFFF;
      if (ring <= 60 && std::abs(std::atan2(y - 110.0, x - 110.0) + 0.8) < 0.05) colour = 0x202020;
      dib.set(x, y, colour);
    }
  return dib;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int frames = 6, slice = 30, delay = 2000;
  std::string folder;
  // An option missing its value, an unknown option or a second folder clears the folder, which
  // leads to the usage message.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frames" && i + 1 < args.size()) {
      frames = common::leadingInt32(args[++i]);
    } else if (args[i] == "--slice" && i + 1 < args.size()) {
      slice = common::leadingInt32(args[++i]);
    } else if (args[i] == "--delay" && i + 1 < args.size()) {
      delay = common::leadingInt32(args[++i]);
    } else if (folder.empty() && args[i].rfind("--", 0) != 0) {
      folder = args[i];
    } else {
      folder.clear();
      break;
    }
  }
  // At least two frames are needed because progress divides by frames - 1.
  if (folder.empty() || frames < 2 || frames > 1000) {
    std::fprintf(stderr, "usage: blendframes OUT_FOLDER [--frames N (2..1000)] [--slice ROWS] [--delay THOUSANDTHS]\n");
    return 2;
  }
  platform::BoundLibrary blend("imgblend.dll");
  if (!blend.available()) {
    std::fprintf(stderr, "blendframes: no %s in the program folder\n", blend.fileName().c_str());
    return 1;
  }
  std::error_code error;
  // A failure here is ignored; it shows up when the first PNG cannot be written.
  std::filesystem::create_directories(folder, error);

  Dib old = eveningSky(), fresh = colouredBands(), destination(kWidth, kHeight);
  using SetPicture = void(void*, int32_t, int32_t);
  // The calls run in a fixed order: pictures, destination, parameters, Begin, then Blend per
  // frame, then End. The library receives raw pointers into the three byte vectors, so they must
  // not be resized before End.
  blend.call<SetPicture>("SetSource0", old.bytes.data(), old.width, old.height);
  blend.call<SetPicture>("SetSource1", fresh.bytes.data(), fresh.width, fresh.height);
  blend.call<SetPicture>("SetDestination", destination.bytes.data(), destination.width, destination.height);
  blend.call<int32_t(const char*, int32_t)>("SetParam", "Slice", slice);
  blend.call<int32_t(const char*, int32_t)>("SetParam", "Delay", delay);
  blend.call<void()>("Begin");
  for (int frame = 0; frame < frames; ++frame) {
    // With 6 frames, progress runs 0, 0.2, 0.4, 0.6, 0.8, 1.
    float progress = float(frame) / float(frames - 1);
    // Blend writes into destination.bytes, which bitmap() reads right after.
    blend.call<int32_t(float)>("Blend", progress);
    std::string file = folder + "/frame-" + common::twoDigits(frame) + ".png";
    // A failed write returns without calling End.
    if (!platform::savePng(destination.bitmap(), file)) {
      std::fprintf(stderr, "blendframes: cannot write %s\n", file.c_str());
      return 1;
    }
    std::printf("%s  progress %.2f\n", file.c_str(), progress);
  }
  blend.call<void()>("End");
  return 0;
}

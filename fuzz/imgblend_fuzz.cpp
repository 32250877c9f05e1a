// Any sequence of settings and frames over pictures of any size. Input: records of 8 bytes: an operation,
// three small numbers and a 32-bit value. Every picture sits between guard bytes, exactly as large as its
// stated size; a write outside the destination's rows, into a guard or into a source is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imgblend/imgblend.h"

namespace {

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

struct Buffer {
  std::vector<uint8_t> bytes;  // guard, picture, guard
  std::vector<uint8_t> before;
  bool set = false;
  void make(int32_t width, int32_t height, uint8_t fill) {
    size_t rowLength = width > 0 ? (static_cast<size_t>(width) * 3 + 3) & ~size_t{3} : 0;
    size_t size = rowLength * static_cast<size_t>(height > 0 ? height : 0);
    bytes.assign(size + 2 * kGuard, kGuardByte);
    for (size_t i = 0; i < size; ++i) bytes[kGuard + i] = static_cast<uint8_t>(fill + i * 7);
    set = true;
  }
  uint8_t* pixels() { return set ? bytes.data() + kGuard : nullptr; }
  bool guardsIntact() const {
    if (bytes.empty()) return true;  // never made
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte) return false;
    return true;
  }
};

int32_t value32(const uint8_t* at) {
  uint32_t v = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Buffer pictures[3];  // source 0, source 1, destination
  SetSource0(nullptr, 0, 0);
  SetSource1(nullptr, 0, 0);
  SetDestination(nullptr, 0, 0);
  SetParam("Slice", 30);
  SetParam("Delay", 2000);
  using Setter = void(void*, int32_t, int32_t);
  Setter* const setters[3] = {SetSource0, SetSource1, SetDestination};

  for (size_t at = 0; at + 8 <= size; at += 8) {
    const uint8_t* record = data + at;
    int32_t value = value32(record + 4);
    int which = record[1] % 3;
    switch (record[0] % 6) {
      case 0: {  // a picture of width -2 .. 61, height -2 .. 253
        int32_t width = record[2] % 64 - 2, height = record[3] - 2;
        pictures[which].make(width, height, static_cast<uint8_t>(which * 85));
        setters[which](pictures[which].pixels(), width, height);
        break;
      }
      case 1:
        pictures[which].set = false;
        setters[which](nullptr, record[2], record[3]);
        break;
      case 2:
        SetParam("Slice", record[1] & 1 ? value : value % 70);
        break;
      case 3:
        SetParam(record[1] & 1 ? "Delay" : "delay", value);
        break;
      case 4:
      case 5: {
        float progress;
        if (record[1] & 1) {
          std::memcpy(&progress, &value, sizeof progress);  // NaN and infinities too
        } else {
          progress = static_cast<float>(value % 2000) / 1000.0f;
        }
        for (Buffer& picture : pictures) picture.before = picture.bytes;
        if (Blend(progress) != 1) __builtin_trap();
        for (int i = 0; i < 3; ++i) {
          if (!pictures[i].guardsIntact()) __builtin_trap();
          if (i < 2 && pictures[i].bytes != pictures[i].before) __builtin_trap();  // sources are only read
        }
        break;
      }
    }
  }
  // Nothing may keep pointing into this input's pictures.
  SetSource0(nullptr, 0, 0);
  SetSource1(nullptr, 0, 0);
  SetDestination(nullptr, 0, 0);
  return 0;
}

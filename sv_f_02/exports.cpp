// The seven functions the host calls, over the one chain of the process. No exception leaves them.

#include "chain.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the host reads from GetInputFormat and GetOutputFormat to choose how it hands over buffers.
constexpr int kInputFormat = 196;
constexpr int kOutputFormat = 68;

// The reverb tables come from "constants.dat" in the folder that is current when the library is loaded.
fx::ReverbTableFile& tableFile() {
  static fx::ReverbTableFile file;
  return file;
}
[[maybe_unused]] const bool kOpenedAtLoad = (tableFile(), true);

fx::Chain& chain() {
  static fx::Chain instance(tableFile());
  return instance;
}

}  // namespace

FX_EXPORT int Init(int samplesPerChannel) {
  try {
    return chain().init(samplesPerChannel);
  } catch (...) {
    chain().close();
    return fx::kRefused;
  }
}

FX_EXPORT int SSetParameter(int id, double* value) {
  if (value == nullptr) return fx::kRefused;
  try {
    return chain().setParameter(id, *value);
  } catch (...) {
    return fx::kRefused;
  }
}

// Returns the byte count as it came, whatever happened to the block.
FX_EXPORT int Konvert(float* left, float* right, int byteCount) {
  try {
    return chain().convert(left, right, byteCount);
  } catch (...) {
    return byteCount;
  }
}

FX_EXPORT int RReset() { return chain().reset(); }

FX_EXPORT int Close() { return chain().close(); }

FX_EXPORT int GetInputFormat() { return kInputFormat; }

FX_EXPORT int GetOutputFormat() { return kOutputFormat; }

// 16-bit and float WAV files read whole: both channels as long, and what is read written back and read
// again, the same samples bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/wav.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto audio = common::parseWav(data, size, error);
  if (!audio) return 0;
  if (audio->left.size() != audio->right.size()) __builtin_trap();
  const std::string copy = fuzzsupport::ScratchFolder::get().path("copy.wav");
  if (!common::writeWav(copy, *audio, true)) __builtin_trap();
  const auto again = common::readWav(copy, error);
  const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
  };
  if (!again || again->sampleRate != audio->sampleRate || !sameBits(again->left, audio->left) ||
      !sameBits(again->right, audio->right))
    __builtin_trap();
  return 0;
}

// "constants.dat": the reverb tables of the effect chain. Whatever reads as tables must also build every
// reverb preset and run a block through it, and the chain's output stays bounded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "sv_f_02/chain.h"
#include "sv_f_02/reverb.h"
#include "sv_f_02/reverb_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::optional<fx::ReverbTables> tables = fx::readReverbTables(in);
  if (!tables) return 0;
  fx::RandomSource random;
  fx::cReverb reverb(std::move(*tables), random);
  std::vector<float> left(256, 0.25f), right(256, -0.25f), scratchLeft(256), scratchRight(256);
  for (int preset = 0; preset < fx::kPresetCount; ++preset) {
    reverb.applyPreset(preset);
    reverb.process(left.data(), right.data(), scratchLeft.data(), scratchRight.data(), 256);
  }
  // The whole chain with these tables as its "constants.dat": every preset's output stays finite and
  // within the soft clipper's range, whatever the tables make the reverb do.
  // The table file is opened in the folder current when it is made; the fuzzer's own paths are relative to
  // the folder it was started in, which is current again before anything else runs.
  auto& scratch = fuzzsupport::ScratchFolder::get();
  scratch.write("constants.dat", data, size);
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path(""));
  fx::ReverbTableFile file;
  std::filesystem::current_path(started);
  fx::Chain chain(file);
  if (chain.init(256) != 0) return 0;
  chain.setParameter(20, 1);
  for (int preset = 0; preset < fx::kPresetCount; ++preset) {
    chain.setParameter(1600, preset);
    for (int block = 0; block < 4; ++block) {
      for (int i = 0; i < 256; ++i) {
        left[i] = (i + block) % 64 == 0 ? 1.0f : 0.0f;
        right[i] = -left[i];
      }
      chain.convert(left.data(), right.data(), 256 * 4);
      for (int i = 0; i < 256; ++i)
        if (!(std::abs(left[i]) < 1.0f) || !(std::abs(right[i]) < 1.0f)) __builtin_trap();
    }
  }
  return 0;
}

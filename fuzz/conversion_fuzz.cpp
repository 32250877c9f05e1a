// Audio sources of any kind (MP3, WAV and whatever else the decoders recognise) converted to the end. A
// target left behind is a 44100 Hz 16-bit stereo WAV whose header describes exactly the data it holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "outside/qmx_kom/conversion.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}
uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

bool headerMatchesData(const std::string& wav) {
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 ||
      le32(wav, 4) != wav.size() - 8)
    return false;
  bool formatSeen = false;
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = le32(wav, at + 4);
    const size_t body = at + 8;
    if (wav.compare(at, 4, "fmt ") == 0) {
      formatSeen = size >= 16 && body + 16 <= wav.size() && le16(wav, body) == 1 && le16(wav, body + 2) == 2 &&
                   le32(wav, body + 4) == 44100 && le32(wav, body + 8) == 176400 && le16(wav, body + 12) == 4 &&
                   le16(wav, body + 14) == 16;
    } else if (wav.compare(at, 4, "data") == 0) {
      return formatSeen && size % 4 == 0 && body + size == wav.size();
    }
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& scratch = fuzzsupport::ScratchFolder::get();
  scratch.write("source", data, size);
  const std::filesystem::path source = scratch.path("source");
  const std::filesystem::path target = scratch.path("target.wav");
  {
    qmxkom::Conversion conversion(source, target);
    // A source a fuzzer builds is small; a conversion that never finishes is a fault.
    for (int steps = 0; conversion.isOpen() && conversion.step() < 1000; ++steps)
      if (steps > 100000) std::abort();
    conversion.close();
  }
  const std::string wav = scratch.read("target.wav");
  if (!wav.empty() && !headerMatchesData(wav)) __builtin_trap();
  std::filesystem::remove(target);
  return 0;
}

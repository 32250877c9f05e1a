// The audio list of a burn job, as the burn component reads it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "taskhost/audio_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (const taskhost::AudioListEntry& entry : taskhost::readAudioList(in))
    if (entry.path.size() > taskhost::kMaxAudioListLine || entry.title.size() > taskhost::kMaxAudioListLine) __builtin_trap();
  return 0;
}

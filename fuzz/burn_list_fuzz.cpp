// The burn list the burning engine writes a disc from, with and without CD-Text title lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outside/bwdll/burn_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool titles : {false, true}) {
    auto entries = bwdll::parseBurnList(text, titles);
    if (entries && (entries->empty() || entries->size() > bwdll::kMaxTracks)) __builtin_trap();
  }
  return 0;
}

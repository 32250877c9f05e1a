// The file list of a data disc, as the burn component reads it, and the disc folders it names: a folder
// that is kept never climbs out of the disc's root.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "taskhost/iso_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (const taskhost::IsoListEntry& entry : taskhost::readIsoList(in)) {
    const std::optional<std::string> folder = taskhost::discFolder(entry.targetFolder);
    if (!folder) continue;
    if (!folder->empty() && (*folder)[0] != '\\') __builtin_trap();
    if (folder->find("\\..\\") != std::string::npos || folder->ends_with("\\..") || folder->find(':') != std::string::npos ||
        folder->find('/') != std::string::npos)
      __builtin_trap();
  }
  return 0;
}

// CUE sheets: our own reading of their FILE lines (a sheet found to hold its disc in one raw file names
// that one file), and the table of contents libcdio reads from them:
// tracks numbered in order, one after the other, within the data file the sheets may name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "outside/cdrom/cdrom.h"
#include "outside/cdrom/cue.h"

constexpr int32_t kBinSectors = 10;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view sheet(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = cdrom::cueFileNames(sheet);
  // A sheet that holds its disc in one raw file names exactly that one file.
  if (std::optional<std::string> raw = cdrom::rawDataFile(sheet); raw && (names.size() != 1 || names[0] != *raw))
    __builtin_trap();
  auto& scratch = fuzzsupport::ScratchFolder::get();
  static const bool binWritten = [&] {  // the data file the sheets may name
    std::string bin(cdrom::kSectorBytes * kBinSectors, '\x01');
    scratch.write("a.bin", reinterpret_cast<const uint8_t*>(bin.data()), bin.size());
    return true;
  }();
  (void)binWritten;
  scratch.write("disc.cue", data, size);
  const std::filesystem::path cue = scratch.path("disc.cue");
  if (auto toc = cdrom::readToc(cue)) {
    int32_t next = 0;
    for (const cdrom::Track& track : *toc) {
      if (track.firstSector < next || track.sectors() < 1 || track.lastSector >= kBinSectors) __builtin_trap();
      next = track.lastSector + 1;
    }
  }
  return 0;
}

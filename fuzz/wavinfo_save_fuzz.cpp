// Rewriting the INFO texts of WAV files of any shape, on a copy: the save either replaces the file with
// one that loads with the new texts, or leaves it exactly as it was, and never leaves a working file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch_folder.h"
#include "sv_wavfind/sv_wavfind.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Every chunk whole and within the RIFF chunk, which ends where the file ends; "fmt " (16 bytes or more)
// first, then "data", then an INFO list whose sub-chunks fill it exactly: the shape every reader follows.
bool plainShape(const std::string& file) {
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0 || le32(file, 4) != file.size() - 8)
    return false;
  std::string order;
  for (size_t at = 12; at < file.size();) {
    if (at + 8 > file.size()) return false;
    const uint32_t size = le32(file, at + 4);
    const size_t body = at + 8, end = body + size + (size & 1);
    if (end > file.size()) return false;
    const std::string id = file.substr(at, 4);
    if (id == "fmt ") {
      if (size < 16) return false;
      order += 'f';
    } else if (id == "data") {
      order += 'd';
    } else if (id == "LIST" && size >= 4 && file.compare(body, 4, "INFO") == 0) {
      size_t sub = body + 4;
      while (sub + 8 <= body + size) sub += 8 + le32(file, sub + 4) + (le32(file, sub + 4) & 1);
      if (sub != body + size || (size & 1)) return false;
      order += 'i';
    } else {
      return false;
    }
    at = end;
  }
  return order == "fdi";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& folder = fuzzsupport::ScratchFolder::get();
  folder.clear();
  folder.write("copy.wav", data, size);
  std::string before = folder.read("copy.wav");

  static char record[wavfind::kRecordSize];
  std::memset(record, '\0', sizeof record);
  std::memcpy(record + wavfind::slotOffset(wavfind::kTitle), "Fuzzed title", 12);
  std::memcpy(record + wavfind::slotOffset(wavfind::kComment), "odd", 3);
  std::string path = folder.path("copy.wav");
  bool saved = wavInfoSave(path.c_str(), record);
  if (folder.entries() != 1) __builtin_trap();
  if (!saved) {
    if (folder.read("copy.wav") != before) __builtin_trap();
    return 0;
  }
  static char loaded[wavfind::kRecordSize];
  std::memset(loaded, '\0', sizeof loaded);
  const bool loads = wavInfoLoad(path.c_str(), loaded);
  const std::string title(loaded + wavfind::slotOffset(wavfind::kTitle));
  // Whatever the file's shape, the title read back is the one saved or none: never a mangled one.
  if (!title.empty() && title != "Fuzzed title") __builtin_trap();
  // In a file of plain shape the title is found, exactly.
  if (plainShape(folder.read("copy.wav")) && (!loads || title != "Fuzzed title")) __builtin_trap();
  return 0;
}

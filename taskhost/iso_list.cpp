/*
 * Reads a data disc's file list into source and folder pairs, and turns a disc folder into a
 * relative staging path, refusing any folder that could leave the staging root.
 */
#include "taskhost/iso_list.h"

#include <algorithm>

#include "taskhost/audio_list.h"

namespace taskhost {

std::vector<IsoListEntry> readIsoList(std::istream& in) {
  std::vector<IsoListEntry> entries;
  IsoListEntry entry;
  while (nextListLine(in, entry.source)) {
    // Because entry is reused, a source line with no folder line after it gets an empty folder
    // rather than the previous entry's.
    if (!nextListLine(in, entry.targetFolder)) entry.targetFolder.clear();
    entries.push_back(entry);
  }
  return entries;
}

std::optional<std::string> discFolder(const std::string& targetFolder) {
  std::string folder = targetFolder;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  if (folder.find(':') != std::string::npos) return std::nullopt;       // a drive or a stream
  if (folder.rfind("\\\\", 0) == 0) return std::nullopt;                // a share or a device
  std::string result;
  size_t at = 0;
  // The loop runs once past the last separator so the final step is read: "Music/Live/" gives
  // "\Music\Live".
  while (at <= folder.size()) {
    size_t end = folder.find('\\', at);
    if (end == std::string::npos) end = folder.size();
    const std::string step = folder.substr(at, end - at);
    if (step == "..") return std::nullopt;
    if (std::any_of(step.begin(), step.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return std::nullopt;
    if (!step.empty() && step != ".") result += "\\" + step;
    at = end + 1;
  }
  return result;
}

}  // namespace taskhost

#pragma once
// The file list of a data disc: pairs of lines per file, the file's full path and the folder on the disc
// that receives it ("" for the root, else like "\Music\Live"). Lines end in CR LF; a bare CR or LF ends a
// line too; a missing second line of the last pair reads as empty.

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace taskhost {

struct IsoListEntry {
  std::string source;
  std::string targetFolder;
};

std::vector<IsoListEntry> readIsoList(std::istream& in);

// The folder on the disc as a path below the staging root: "" for the root, else "\A\B". Empty when the
// folder would leave the root (a ".." step, a drive, a share or a device name), so nothing is written
// outside it; a folder written without its leading "\" is taken below the root all the same.
std::optional<std::string> discFolder(const std::string& targetFolder);

}  // namespace taskhost

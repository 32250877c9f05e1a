#pragma once
// The few things we need from a CUE sheet ourselves; the rest of it is read by libcdio.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdrom {

// The data file names of the sheet's FILE lines, in order, as written (quoted or not).
std::vector<std::string> cueFileNames(std::string_view sheet);

// The one data file of a sheet whose tracks all lie in it as raw 2352-byte sectors, one after the other,
// with no gap on the disc that the file does not hold: its name as written. Empty for any other sheet
// (several files, a file of another type, tracks of 2048-byte sectors, PREGAP or POSTGAP lines).
std::optional<std::string> rawDataFile(std::string_view sheet);

// The text of a CUE sheet file; empty when it is no plain file or implausibly large for a sheet.
std::optional<std::string> readCueSheet(const std::filesystem::path& sheet);

}  // namespace cdrom

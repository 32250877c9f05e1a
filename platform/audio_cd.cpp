// Audio CD tracks shown as files in the root of their drive.
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "common/little_endian.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Guards the lister that setAudioTrackLister replaces; audioTrackFile copies it under the lock and
// calls the copy outside it, so a slow lister never holds the lock.
std::mutex listerMutex;
AudioTrackLister& lister() {
  static AudioTrackLister theLister;
  return theLister;
}

// "TrackNN.cda" -> NN; the name must be exactly that form.
std::optional<int> trackNumberOf(std::string_view name) {
  // Eleven characters: "Track" (5), two digits, ".cda" (4), with letters in any case;
  // "track07.CDA" gives 7.
  if (name.size() != 11 || !common::startsWithNoCase(name, "Track") || !common::endsWithNoCase(name, ".cda"))
    return std::nullopt;
  const char tens = name[5], ones = name[6];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  return (tens - '0') * 10 + (ones - '0');
}

}  // namespace

void setAudioTrackLister(AudioTrackLister newLister) {
  std::lock_guard lock(listerMutex);
  lister() = std::move(newLister);
}

std::optional<int> audioTrackFile(std::string_view path) {
  // Only a name directly in a drive's root counts, as in "d:\Track01.cda" or "d:/Track01.cda".
  if (!hasDriveLetter(path) || path.size() < 4 || (path[2] != '\\' && path[2] != '/')) return std::nullopt;
  std::optional<int> number = trackNumberOf(path.substr(3));
  if (!number) return std::nullopt;
  auto config = machine();
  const Drive* drive = config->drive(common::toLowerAnsi(path[0]));
  if (drive == nullptr || drive->type != DriveType::CdRom) return std::nullopt;
  struct stat info {};
  // The CD-ROM drive's folder must exist and be something other than a folder for it to have
  // tracks.
  if (::stat(drive->folder.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  AudioTrackLister list;
  {
    std::lock_guard lock(listerMutex);
    list = lister();
  }
  // With no lister set, no file is an audio track.
  if (!list) return std::nullopt;
  const std::vector<int> tracks = list(drive->folder);
  if (std::find(tracks.begin(), tracks.end(), *number) == tracks.end()) return std::nullopt;
  return number;
}

std::string audioTrackDescriptor(int track) {
  // A 44-byte RIFF header: size 36 (44 minus the 8 bytes before it), form "CDDA", a 24-byte "fmt "
  // chunk holding the version and track; all other bytes stay zero.
  uint8_t bytes[44] = {};
  std::copy_n("RIFF", 4, bytes);
  common::writeLe32(bytes + 4, 36);
  std::copy_n("CDDAfmt ", 8, bytes + 8);
  common::writeLe32(bytes + 16, 24);
  common::writeLe16(bytes + 20, 1);  // descriptor version
  common::writeLe16(bytes + 22, static_cast<uint16_t>(track));
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace platform

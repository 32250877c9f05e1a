#pragma once
// A whole disc read as it lies on the disc: every track, audio or data, as raw 2352-byte sectors, with
// the disc's CD-Text. Disc copies are made from this.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cdrom {

struct RawTrack {
  int number = 0;
  enum Kind { Audio, Mode1, Mode2 } kind = Audio;
  int32_t firstSector = 0;  // from INDEX 01
  int32_t sectors = 0;      // up to the next track's INDEX 01, or the disc's end
  std::string title;        // CD-Text, empty when the disc has none
  std::string performer;
};

struct RawLayout {
  std::string title;  // the disc's CD-Text
  std::string performer;
  std::vector<RawTrack> tracks;
  int64_t sectors() const;
};

// Where a disc image holds its tracks when they lie as raw sectors one after the other in one data file.
struct RawImageFile {
  std::filesystem::path file;
  uint64_t offset = 0;  // of the first track's first sector
  uint64_t bytes = 0;   // of all tracks
};

class RawDisc {
 public:
  // The disc in a device (an image or a device node); empty without a readable disc with tracks.
  static std::unique_ptr<RawDisc> open(const std::filesystem::path& source);
  ~RawDisc();
  RawDisc(const RawDisc&) = delete;
  RawDisc& operator=(const RawDisc&) = delete;

  const RawLayout& layout() const { return layout_; }
  // Reads `count` raw sectors of one track from its sector `from` on (0 is its first); false when a
  // sector cannot be read, for example past the end of a truncated image.
  bool read(const RawTrack& track, int32_t from, int32_t count, uint8_t* buffer);
  // For an image whose data file holds every track as the disc does, that file's part that is the
  // disc, so the disc can be copied without reading it sector by sector; empty for a drive and for
  // every other image.
  std::optional<RawImageFile> imageFile();

 private:
  RawDisc() = default;
  std::filesystem::path source_;
  void* cdio_ = nullptr;
  RawLayout layout_;
};

// The CUE sheet of a copy whose tracks lie one after the other in binName, with the disc's CD-Text.
std::string rawCueSheet(const std::string& binName, const RawLayout& layout);

}  // namespace cdrom

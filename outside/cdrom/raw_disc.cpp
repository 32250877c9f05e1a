/*
 * Opens a disc image or a drive through libcdio and presents it as tracks of raw 2352-byte sectors
 * with their CD-Text, and writes the matching CUE sheet for a copy. RawDisc::open takes track
 * bounds from readToc and only track kinds and texts from libcdio. It keeps the libcdio handle,
 * which the destructor releases. read serves sectors within one track. imageFile compares each
 * track's first sector with the file to confirm that a CUE image's single binary file already
 * holds the disc, so the disc can be copied as one byte range.
 */
#include "outside/cdrom/raw_disc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/text.h"
#include "outside/cdrom/cdrom.h"
#include "outside/cdrom/cue.h"
#include "platform/binary_file.h"

namespace cdrom {
namespace {

// The header stores the handle as void*; this gives back libcdio's type.
CdIo_t* handle(void* cdio) { return static_cast<CdIo_t*>(cdio); }

// Empty when the disc has no CD-Text or lacks the field; open asks for track 0 to get the
// disc-wide texts.
std::string cdText(cdtext_t* text, cdtext_field_t field, track_t track) {
  if (text == nullptr) return {};
  const char* value = cdtext_get_const(text, field, track);
  return value != nullptr ? value : "";
}

// Any format other than audio or plain data becomes Mode2, including whatever libcdio reports when
// it cannot tell.
RawTrack::Kind kindOf(CdIo_t* cdio, track_t track) {
  switch (cdio_get_track_format(cdio, track)) {
    case TRACK_FORMAT_AUDIO:
      return RawTrack::Audio;
    case TRACK_FORMAT_DATA:
      return RawTrack::Mode1;
    default:
      return RawTrack::Mode2;
  }
}

// Texts in a CUE sheet are quoted: a quote inside becomes an apostrophe, control characters go.
std::string cueQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') c = '\'';
    // Bytes from 0x80 up are kept, so UTF-8 passes through; only bytes below 0x20 are dropped.
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::string msf(int64_t sector) {
  char text[32];
  // A sector count of 61 × kSectorsPerSecond + 5 prints as 01:01:05; minutes past 99 print with
  // more digits.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(sector / kSectorsPerSecond / 60),
                static_cast<long long>(sector / kSectorsPerSecond % 60),
                static_cast<long long>(sector % kSectorsPerSecond));
  return text;
}

}  // namespace

// The total is summed in 64 bits, although each track's count is 32-bit.
int64_t RawLayout::sectors() const {
  int64_t total = 0;
  for (const RawTrack& track : tracks) total += track.sectors;
  return total;
}

std::unique_ptr<RawDisc> RawDisc::open(const std::filesystem::path& source) {
  // The table of contents is read as the track reader reads it: a CUE sheet whose data file is missing
  // is no disc.
  std::optional<std::vector<Track>> toc = readToc(source);
  // A failed read or an empty table gives no disc, and libcdio is never opened.
  if (!toc || toc->empty()) return nullptr;
  std::unique_ptr<RawDisc> disc(new RawDisc());
  disc->source_ = source;
  disc->cdio_ = cdio_open(source.c_str(), DRIVER_UNKNOWN);
  CdIo_t* cdio = handle(disc->cdio_);
  // Returning here destroys disc, and its destructor skips the null handle.
  if (cdio == nullptr) return nullptr;
  cdtext_t* text = cdio_get_cdtext(cdio);
  disc->layout_.title = cdText(text, CDTEXT_FIELD_TITLE, 0);
  disc->layout_.performer = cdText(text, CDTEXT_FIELD_PERFORMER, 0);
  for (const Track& entry : *toc) {
    RawTrack track;
    track.number = entry.number;
    // Only the kind comes from libcdio; the first sector and the length come from the table
    // readToc built.
    track.kind = kindOf(cdio, static_cast<track_t>(entry.number));
    track.firstSector = entry.firstSector;
    track.sectors = entry.sectors();
    track.title = cdText(text, CDTEXT_FIELD_TITLE, static_cast<track_t>(entry.number));
    track.performer = cdText(text, CDTEXT_FIELD_PERFORMER, static_cast<track_t>(entry.number));
    disc->layout_.tracks.push_back(std::move(track));
  }
  return disc;
}

RawDisc::~RawDisc() {
  if (cdio_ != nullptr) cdio_destroy(handle(cdio_));
}

bool RawDisc::read(const RawTrack& track, int32_t from, int32_t count, uint8_t* buffer) {
  // A read never crosses into the next track; a count of zero succeeds without touching the
  // device.
  if (from < 0 || count < 0 || from + count > track.sectors) return false;
  if (count == 0) return true;
  CdIo_t* cdio = handle(cdio_);
  const lsn_t lsn = track.firstSector + from;
  // Disc images hand out every sector whole this way; a drive does so for audio only.
  if (cdio_read_audio_sectors(cdio, buffer, lsn, static_cast<uint32_t>(count)) == DRIVER_OP_SUCCESS) return true;
  // An audio sector that failed the audio read has no other route; only data tracks fall back to a
  // raw MMC read.
  if (track.kind == RawTrack::Audio) return false;
  // A drive's data sector whole: sync, header, user data and error correction.
  return mmc_read_cd(cdio, buffer, lsn, 0, false, true, 3, true, true, 0, 0, kSectorBytes,
                     static_cast<uint32_t>(count)) == DRIVER_OP_SUCCESS;
}

std::optional<RawImageFile> RawDisc::imageFile() {
  const std::vector<RawTrack>& tracks = layout_.tracks;
  // Only a .cue source, with its extension compared in lower case, can name a data file; drives
  // and other image types end here.
  if (tracks.empty() || common::lowerCase(source_.extension().string()) != ".cue") return std::nullopt;
  std::optional<std::string> sheet = readCueSheet(source_);
  std::optional<std::string> name = sheet ? rawDataFile(*sheet) : std::nullopt;
  if (!name) return std::nullopt;
  RawImageFile image;
  // A relative name in the sheet is resolved against the sheet's own folder.
  image.file = std::filesystem::path(*name).is_relative() ? source_.parent_path() / *name : std::filesystem::path(*name);
  // The first track need not start at sector 0; a first sector of 150 puts the disc 150 ×
  // kSectorBytes into the file.
  image.offset = static_cast<uint64_t>(tracks.front().firstSector) * kSectorBytes;
  image.bytes = static_cast<uint64_t>(layout_.sectors()) * kSectorBytes;
  const std::optional<platform::BinaryFile> opened =
      platform::BinaryFile::openHost(image.file, platform::BinaryFile::Mode::Read);
  // The file must open, the first sector must not be negative, and the file must reach at least to
  // the end of the disc's byte range.
  bool whole = opened && tracks.front().firstSector >= 0 && opened->size() >= image.offset + image.bytes;
  // The file holds the disc sector for sector only if each track starts where the one before ended and
  // its first sector, as the disc reader hands it out, is where the file is expected to have it.
  std::vector<uint8_t> disc(kSectorBytes);
  std::vector<uint8_t> file(kSectorBytes);
  // expected tracks where each track should begin: with tracks of 1000 and 500 sectors starting at
  // 0, the second must start at 1000.
  int64_t expected = tracks.front().firstSector;
  for (const RawTrack& track : tracks) {
    if (!whole) break;
    const uint64_t at = static_cast<uint64_t>(track.firstSector) * kSectorBytes;
    // One sector per track is read both ways and compared byte for byte; an empty track, a failed
    // read or any difference rejects the file.
    whole = track.firstSector == expected && track.sectors > 0 && read(track, 0, 1, disc.data()) &&
            opened->readAt(at, file.data(), kSectorBytes) == kSectorBytes && disc == file;
    expected += track.sectors;
  }
  if (!whole) return std::nullopt;
  return image;
}

std::string rawCueSheet(const std::string& binName, const RawLayout& layout) {
  std::string sheet;
  // Lines end in CR LF, and CD-Text lines appear only when the text is not empty.
  if (!layout.performer.empty()) sheet += "PERFORMER " + cueQuoted(layout.performer) + "\r\n";
  if (!layout.title.empty()) sheet += "TITLE " + cueQuoted(layout.title) + "\r\n";
  // Every track goes into one BINARY file, so the INDEX 01 positions are running totals from zero,
  // not the source's sector numbers: tracks of 1000 and 500 sectors get 00:00:00 and the time of
  // sector 1000.
  sheet += "FILE " + cueQuoted(binName) + " BINARY\r\n";
  int64_t sector = 0;
  for (const RawTrack& track : layout.tracks) {
    const char* mode = track.kind == RawTrack::Audio ? "AUDIO" : track.kind == RawTrack::Mode1 ? "MODE1/2352" : "MODE2/2352";
    char number[8];
    // Track numbers print with at least two digits, for example 03.
    std::snprintf(number, sizeof number, "%02d", track.number);
    sheet += std::string("  TRACK ") + number + " " + mode + "\r\n";
    if (!track.title.empty()) sheet += "    TITLE " + cueQuoted(track.title) + "\r\n";
    if (!track.performer.empty()) sheet += "    PERFORMER " + cueQuoted(track.performer) + "\r\n";
    sheet += "    INDEX 01 " + msf(sector) + "\r\n";
    sector += track.sectors;
  }
  return sheet;
}

}  // namespace cdrom

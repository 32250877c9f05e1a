/*
 * Reads an MPEG audio file's tag and first frame header into an Analysis, and writes a tag back.
 * binaryHeader opens the file. readFrame skips any ID3v2 block, finds the first Layer III frame
 * start, keeps its four header bytes and checks for a Xing frame count, and readTag parses tag
 * fields in the last 256 bytes. analyseFile turns the header bytes into a bit string, and
 * decodeHeader reads fields at fixed bit positions and derives the bitrate and playing time.
 * writeTag, the genre lookups and the duration text conversions stand apart and are used by the
 * tag control.
 */
#include "sv_taginfo/mpeg_frame.h"

#include <cmath>
#include <optional>

#include "common/basic.h"
#include "common/text.h"
#include "platform/binary_file.h"

namespace taginfo {
namespace {

using platform::BinaryFile;

// Files shorter than this are not read at all, and readTag looks for the tag only in this many
// bytes at the end; the size check in binaryHeader keeps that read inside the file.
constexpr uint64_t kShortestFile = 256;
// Only this many bytes after the ID3v2 block are searched for a frame start.
constexpr size_t kFrameSearchBytes = 5000;
// An ID3v1 tag's fixed size: "TAG", 30 bytes each of title, artist and album, 4 of year, 30 of
// comment and 1 genre byte.
constexpr size_t kTagBytes = 128;

// Genre names by genre byte value; genreString and genreNumber map between the two, and the empty
// entries give an empty name.
constexpr std::array<std::string_view, kGenreCount> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip -Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&b", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro -Techno", "Ambient", "Trip -Hop",
    "Vocal", "Jazz Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno -Industrial",
    "Electronic", "Pop -Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo -Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech",
    "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro - House", "Dance Hall", "Goa",
    "Drum & Bass", "Club - House", "Hardcore", "Terror", "Indie", "BritPop", "", "", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop"};

// Layer III bitrates in kbit/s by the header's 4-bit bitrate index; index 15 has no entry, and
// decodeHeader leaves the bitrate 0 for it.
constexpr int kLayer3Bitrates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// A field of a fixed-layout block as a text: up to its first NUL, trailing blanks removed. A field
// that lies partly or wholly past the block's end gives what is there.
std::string blockText(std::string_view block, size_t offset, size_t length) {
  // An offset at or past the end gives an empty text; substr clamps a length that runs past the
  // end.
  if (offset >= block.size()) return {};
  return std::string(common::trimRightBlanks(common::cutAtNul(block.substr(offset, length))));
}

// Bytes of the ID3v2 tag at the start of the file (header, body, footer); 0 without one. A size that
// is not synchsafe means these bytes are no tag header.
uint64_t id3v2Size(const BinaryFile& file) {
  uint8_t header[10] = {};
  // A file shorter than 10 bytes has no ID3v2 tag.
  if (file.readAt(0, header, sizeof header) != sizeof header) return 0;
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
  uint64_t body = 0;
  // The four size bytes carry 7 bits each, high byte first: 00 00 02 01 gives (2 << 7) | 1 = 257
  // body bytes and a total of 267.
  for (int i = 6; i < 10; ++i) {
    if (header[i] >= 0x80) return 0;
    body = (body << 7) | header[i];
  }
  // Only a version-4 tag with flag bit 0x10 in byte 5 has a 10-byte footer after the body.
  bool footer = header[3] == 4 && (header[5] & 0x10) != 0;
  return 10 + body + (footer ? 10 : 0);
}

// Position of the first MPEG-1 Layer III frame start (with or without CRC) among the 5000 bytes at from.
std::optional<uint64_t> findFrame(const BinaryFile& file, uint64_t from) {
  // One byte more than the search length, so a frame start at the last searched position still has
  // its second byte.
  uint8_t window[kFrameSearchBytes + 1];
  // got bounds the loop, so a file that ends inside the window is searched only as far as it goes;
  // the position returned counts from the file start, not from the window.
  size_t got = file.readAt(from, window, sizeof window);
  for (size_t p = 0; p + 1 < got && p < kFrameSearchBytes; ++p)
    if (window[p] == 0xFF && (window[p + 1] == 0xFA || window[p + 1] == 0xFB)) return from + p;
  return std::nullopt;
}

std::string readBytes(const BinaryFile& file, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');  // a read past the end leaves zeros, as the system's reads do
  file.readAt(offset, bytes.data(), count);
  return bytes;
}

// Where a Xing header would begin: behind the 4-byte header, the 2-byte CRC when the frame has one and
// the side information, which is 17 bytes for a single channel and 32 for two.
uint64_t xingPosition(uint64_t frame, std::string_view header) {
  // Bit 0 of the second header byte is the protection bit; 0 means a 2-byte CRC follows the
  // header.
  bool crc = (static_cast<uint8_t>(header[1]) & 1) == 0;
  // The top two bits of the fourth byte are the channel mode, 3 meaning single channel. A frame at
  // 1000 with no CRC and two channels puts the Xing header at 1000 + 4 + 32 = 1036.
  bool singleChannel = (static_cast<uint8_t>(header[3]) >> 6) == 3;
  return frame + 4 + (crc ? 2 : 0) + (singleChannel ? 17 : 32);
}

void readFrame(const BinaryFile& file, std::string& header, Analysis& analysis) {
  // The search starts right after any ID3v2 tag, so a frame-like byte pair inside the tag body is
  // not taken. header stays empty when no frame is found, and byteToBit then gives an empty bit
  // string.
  std::optional<uint64_t> frame = findFrame(file, id3v2Size(file));
  if (!frame) return;
  analysis.frameFound = true;
  header = readBytes(file, *frame, 4);
  uint64_t xing = xingPosition(*frame, header);
  // A frame without "Xing" (in any case) at that spot counts as constant bitrate.
  analysis.vbr = common::equalsNoCase(readBytes(file, xing, 4), "Xing");
  // The frame count is the 4-byte big-endian value 8 bytes into the Xing header, read via the bit
  // string: 00 00 0B B8 gives 3000.
  if (analysis.vbr) analysis.frameCount = static_cast<uint32_t>(binToDec(byteToBit(readBytes(file, xing + 8, 4))));
}

// The tag is wherever "tag" first occurs in the last 256 bytes, as the search has always found it.
void readTag(const BinaryFile& file, Analysis& analysis) {
  // binaryHeader refuses files under 256 bytes, so this block lies wholly inside the file.
  std::string block = readBytes(file, file.size() - kShortestFile, kShortestFile);
  // The first case-insensitive "tag" in the block is taken as the tag start, and the fields follow
  // at fixed offsets from it.
  size_t t = common::findNoCase(block, "tag");
  if (t == std::string::npos) {
    analysis.hasTag = false;
    // 255 marks that there is no genre when no tag is found.
    analysis.genre = 255;
    return;
  }
  analysis.hasTag = true;
  analysis.title = blockText(block, t + 3, 30);
  analysis.artist = blockText(block, t + 33, 30);
  analysis.album = blockText(block, t + 63, 30);
  analysis.year = blockText(block, t + 93, 4);
  // writeTag's track layout puts a NUL at offset 125 and the track at 126, so this 29-byte comment
  // ends at that NUL.
  analysis.comment = blockText(block, t + 97, 29);
  analysis.track = blockText(block, t + 126, 1);
  // When the tag starts less than 128 bytes before the block's end, the genre byte lies outside
  // the block and the genre keeps its earlier value.
  if (t + 127 < block.size()) analysis.genre = static_cast<uint8_t>(block[t + 127]);
}

int bitsValue(std::string_view bits, size_t first, size_t count) {
  // first counts from 1, as in the header layout. A field that runs past the bit string reads as
  // 0, and so does any field of an empty string.
  return first - 1 + count <= bits.size() ? static_cast<int>(binToDec(bits.substr(first - 1, count))) : 0;
}
std::string yesNo(bool set) { return set ? "yes" : "no"; }

}  // namespace

std::string byteToBit(std::string_view bytes) {
  std::string bits;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      bool set = (static_cast<uint8_t>(bytes[i]) >> bit) & 1;
      // Leading zero bits are dropped, so the text has no fixed width: 00 00 01 2C gives
      // "100101100" (300), and all-zero bytes give an empty text. Only the first 4 bytes count.
      if (set || !bits.empty()) bits += set ? '1' : '0';
    }
  return bits;
}

int64_t binToDec(std::string_view bits) {
  constexpr int64_t kLimit = int64_t{1} << 61;
  int64_t value = 0;
  for (char digit : bits) {
    // Any character other than '1' counts as a 0 digit.
    value = value * 2 + (digit == '1' ? 1 : 0);
    if (value >= kLimit) return 0;  // does not fit: the conversion fails and gives nothing
  }
  return value;
}

std::string binaryHeader(const std::string& path, bool readTagFlag, bool readHeaderFlag, Analysis& analysis) {
  std::optional<BinaryFile> file = BinaryFile::open(path, BinaryFile::Mode::Read);
  // A file that cannot be opened or is under 256 bytes leaves the analysis as it is and gives an
  // empty bit string.
  if (!file || file->size() < kShortestFile) return {};
  std::string header;
  if (readHeaderFlag) readFrame(*file, header, analysis);
  if (readTagFlag) readTag(*file, analysis);
  // A found frame starts with 0xFF, so its bit text is then 32 characters long, which the fixed
  // positions in decodeHeader rely on.
  return byteToBit(header);
}

void decodeHeader(std::string_view bits, uint64_t audioBytes, Analysis& analysis) {
  static constexpr int kVersions[4] = {25, 0, 2, 1};
  static constexpr int kLayers[4] = {0, 3, 2, 1};
  static constexpr int kRates[4] = {44100, 48000, 32000, 0};
  static constexpr const char* kModes[4] = {"stereo", "joint stereo", "dual channel", "single channel"};
  static constexpr const char* kEmphases[4] = {"no", "50/15", "reserved", "CCITT J 17"};
  analysis.version = kVersions[bitsValue(bits, 12, 2)];
  analysis.layer = kLayers[bitsValue(bits, 14, 2)];
  analysis.crc = yesNo(bitsValue(bits, 16, 1) == 0);
  int bitrateIndex = bitsValue(bits, 17, 4);
  // Only MPEG-1 gets a rate here; other versions get 0, which also makes a VBR bitrate 0.
  analysis.sampleRate = analysis.version == 1 ? kRates[bitsValue(bits, 21, 2)] : 0;
  analysis.padding = yesNo(bitsValue(bits, 23, 1) == 1);
  analysis.privateBit = yesNo(bitsValue(bits, 24, 1) == 1);
  analysis.mode = kModes[bitsValue(bits, 25, 2)];
  analysis.copyright = yesNo(bitsValue(bits, 29, 1) == 1);
  analysis.original = yesNo(bitsValue(bits, 30, 1) == 1);
  analysis.emphasis = kEmphases[bitsValue(bits, 31, 2)];

  // The bitrate and duration are reset first, so nothing from an earlier header is kept.
  analysis.bitrate = 0;
  if (!analysis.vbr) {
    if (bitrateIndex < 15) analysis.bitrate = kLayer3Bitrates[bitrateIndex];
  } else if (analysis.frameCount > 0) {
    // A Layer III frame holds 144 * bitrate * 1000 / rate bytes, solved here for the bitrate:
    // 384000 bytes at 48000 Hz over 1000 frames give 384000 * 48000 / 1000 / 1000 / 144 = 128.
    double rate = static_cast<double>(audioBytes) * analysis.sampleRate / analysis.frameCount / 1000.0 / 144.0;
    analysis.bitrate = common::roundToInt16(rate).value_or(0);  // a rate past 16 bits is not a bitrate
  }
  analysis.duration = 0;
  // Bytes times 8, divided by kbit/s times 1000, gives whole seconds: 384000 bytes at 128 give
  // floor(3072000 / 128000) = 24.
  if (analysis.bitrate > 0)
    analysis.duration = static_cast<int64_t>(std::floor(static_cast<double>(audioBytes) * 8 / analysis.bitrate / 1000));
}

Analysis analyseFile(const std::string& path) {
  Analysis analysis;
  std::string bits = binaryHeader(path, true, true, analysis);
  // Without a frame the header fields are not decoded and keep their defaults; the tag fields are
  // still filled.
  if (!analysis.frameFound) return analysis;
  uint64_t audioBytes = 0;
  if (std::optional<BinaryFile> file = BinaryFile::open(path, BinaryFile::Mode::Read)) {
    uint64_t tag = id3v2Size(*file);
    audioBytes = file->size() > tag ? file->size() - tag : 0;  // a cover picture is no playing time
  }
  decodeHeader(bits, audioBytes, analysis);
  return analysis;
}

void writeTag(const std::string& path, std::string_view title, std::string_view artist, std::string_view album,
              std::string_view year, std::string_view comment, int genre, uint8_t track) {
  // Each field is cut to its length and padded with blanks to exactly that length.
  auto field = [](std::string_view text, size_t length) {
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
  };
  // That is 3 + 30 + 30 + 30 + 4 bytes so far; the comment part adds 30 and the genre 1, for 128
  // in all.
  std::string tag = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
  // A track needs the comment to fit in 28 bytes; a NUL and the track byte then take the last two
  // comment bytes. A longer comment or track 0 drops the track and keeps a 30-byte comment.
  if (track != 0 && comment.size() <= 28) {
    tag += field(comment, 28) + '\0' + static_cast<char>(track);
  } else {
    tag += field(comment, 30);
  }
  tag += static_cast<char>(genre >= 0 && genre <= 255 ? genre : 255);

  std::optional<BinaryFile> file = BinaryFile::open(path, BinaryFile::Mode::ReadWrite);
  if (!file) return;
  uint64_t size = file->size();
  // When the last 128 bytes start with "TAG" in any case, that tag is written over; otherwise the
  // new tag goes at the end.
  bool tagged = size >= kTagBytes && common::equalsNoCase(readBytes(*file, size - kTagBytes, 3), "TAG");
  file->writeAtOrKeepLength(tagged ? size - kTagBytes : size, tag.data(), tag.size());
}

std::string_view genreString(long long number) {
  // Numbers outside the table give an empty name, as do the table's empty entries.
  return number >= 0 && number < kGenreCount ? kGenres[static_cast<size_t>(number)] : std::string_view();
}

int genreNumber(std::string_view name) {
  for (int i = 0; i < kGenreCount; ++i)
    if (common::equalsNoCase(kGenres[static_cast<size_t>(i)], name)) return i;
  return 12;
}

std::string durationText(int64_t seconds) {
  // For 3725 seconds: hours 1, minutes 2, rest 5, giving "1:02:05". Under an hour, 125 gives
  // "2:05" with the minutes unpadded.
  int64_t hours = seconds / 3600;
  int64_t minutes = (seconds - 3600 * hours) / 60;
  int64_t rest = seconds - 3600 * hours - 60 * minutes;
  if (hours < 1) return std::to_string(minutes) + ":" + common::twoDigits(rest);
  return std::to_string(hours) + ":" + common::twoDigits(minutes) + ":" + common::twoDigits(rest);
}

int64_t durationSeconds(std::string_view text) {
  auto number = [](std::string_view part) {
    double value = common::leadingNumber(part);
    return std::fabs(value) < 1e12 ? static_cast<int64_t>(value) : int64_t{0};  // no real song lasts longer
  };
  // Parts are split from the right at colons: "1:02:05" gives 5 + 60 * 2 + 3600 * 1 = 3725, "2:05"
  // gives 125, and a text without a colon is read as seconds. With more colons, the hours part is
  // the number that leads the remaining text.
  size_t last = text.rfind(':');
  if (last == std::string_view::npos) return number(text);
  int64_t seconds = number(text.substr(last + 1));
  std::string_view rest = text.substr(0, last);
  size_t before = rest.rfind(':');
  if (before == std::string_view::npos) return seconds + 60 * number(rest);
  return seconds + 60 * number(rest.substr(before + 1)) + 3600 * number(rest.substr(0, before));
}

}  // namespace taginfo

/*
 * Lets the host read and write the tags and technical data of WAV and MP3 files through TagInfo
 * engine variables. fileKind picks one of three paths from the file's first text item and its
 * name: WAV files go through wavfind's fixed-slot record, MP3 files whose first item holds "ID3"
 * go through analyseFile and writeTag, and other MP3 files go through mp3find's 128-byte tag. Each
 * reader fills the same 27 variables through publish, and each writer takes its values through
 * readBack, so an empty text travels as the marker both ways. registerMethods binds these paths
 * and the raw helpers to the host's method names.
 */
#include "sv_taginfo/tag_control.h"

#include <cmath>
#include <optional>

#include "common/basic.h"
#include "common/text.h"
#include "outside/eclient/eclient.h"
#include "platform/binary_file.h"
#include "sv_wavfind/sv_wavfind.h"

namespace taginfo {
namespace {

// Stands for an empty text in the engine: publish sends it for an empty value, and readBack turns
// it back into an empty text.
constexpr char kMarker[] = "$%$";
// Size of the tag buffer exchanged with MP3InfoLoad; readPlainMp3 reads its fields at the ID3v1
// offsets.
constexpr size_t kId3v1Size = 128;
// The first item of a text input ends at a comma or a line end; no kind test needs more than this much.
constexpr size_t kLongestItem = 1 << 20;

bool flagOf(std::string_view text) {
  // Blanks around "true" are ignored, in any case. Otherwise any non-zero number is true, so "1"
  // and "-1" are true and "abc" or "" are false.
  if (common::equalsNoCase(common::trimBlanks(text), "true")) return true;
  return common::decimalValue(text).value_or(0) != 0;
}

// Zero counts as unknown for the technical numbers.
std::string positive(long long value) { return value != 0 ? std::to_string(value) : std::string(); }
std::string yesNo(bool value) { return value ? "yes" : "no"; }

// A text cut to its slot or padded with fill on the right.
std::string fitted(std::string_view text, size_t length, char fill) {
  // A longer text loses its end; "Abc" fitted to 5 with blanks is "Abc  ".
  std::string out(text.substr(0, length));
  out.resize(length, fill);
  return out;
}

// The genre byte of a tag: a marker or a text that is no number counts as 0, a number past a byte as
// "no genre" (255).
int genreByte(const std::string& text) {
  // "17" gives 17 and "300" gives 255.
  int32_t genre = common::decimalValue(text).value_or(0);
  return genre >= 0 && genre <= 255 ? static_cast<int>(genre) : 255;
}

// The first item of the file read as text the way an input statement reads it: up to a comma or a line
// end, or between double quotes when it starts with one.
std::string firstItem(const std::string& path) {
  // A file that cannot be opened gives an empty item, which fileKind then judges by the path
  // alone.
  std::optional<platform::BinaryFile> file = platform::BinaryFile::open(path, platform::BinaryFile::Mode::Read);
  if (!file) return {};
  std::string item;
  char block[4096];
  bool started = false, quoted = false;
  // The limit is checked once per block, so the item may grow up to one block past it before
  // reading stops; the end of the file also ends the item.
  for (uint64_t offset = 0; item.size() < kLongestItem;) {
    size_t got = file->readAt(offset, block, sizeof block);
    if (got == 0) break;
    offset += got;
    for (size_t i = 0; i < got; ++i) {
      char c = block[i];
      if (!started) {
        // Leading blanks and tabs are skipped; the first other character starts the item.
        if (c == ' ' || c == '\t') continue;
        started = true;
        // An opening quote is not part of the item and switches the end test to the closing quote,
        // so commas and line ends inside the quotes stay in the item.
        if (c == '"') {
          quoted = true;
          continue;
        }
      }
      if (quoted ? c == '"' : (c == ',' || c == '\r' || c == '\n')) return item;
      item += c;
    }
  }
  return item;
}

}  // namespace

FileKind fileKind(const std::string& path) {
  std::string item = firstItem(path);
  // The WAV test runs first, so an item holding both "riff" and "ID3" counts as WAV; either text
  // may appear anywhere in the item.
  if (common::findNoCase(item, "riff") != std::string::npos) return FileKind::Wav;
  if (common::findNoCase(item, "ID3") != std::string::npos) return FileKind::Id3v2Mp3;
  // Only when neither text appears does the name decide, by its last three letters in any case.
  if (common::endsWithNoCase(path, "mp3")) return FileKind::PlainMp3;
  return FileKind::Other;
}

std::string cleanPath(std::string path) {
  // Each pass removes one backslash of the first doubled pair and searches again from the start,
  // so any run of backslashes ends as a single one.
  for (size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\")) path.erase(at, 1);
  return path;
}

TagControl::TagControl() {
  // The engine is loaded before any method is registered, so every handler can reach it.
  engine_.load("wavedesk");
  registerMethods();
}

void TagControl::publish(const Values& values) {
  // Values are published in list order, one engine variable each under this control's type and
  // name.
  for (const auto& [variable, value] : values) {
    // A text goes to the engine up to its first NUL; an empty one as the marker.
    std::string_view text = common::cutAtNul(value);
    engine_.setVar(typ(), name(), variable, text.empty() ? std::string(kMarker) : std::string(text));
  }
}

std::string TagControl::readBack(const char* variable) {
  std::string value = engine_.getVar(typ(), name(), variable);
  // The comparison ignores case, so the marker in any case reads as empty.
  return common::equalsNoCase(value, kMarker) ? std::string() : value;
}

void TagControl::parseFile(const std::string& path) {
  // The file's content, as fileKind sees it, picks the reader. A file of kind Other publishes
  // nothing and leaves the variables as they were.
  switch (fileKind(path)) {
    case FileKind::Wav: return readWav(path);
    case FileKind::Id3v2Mp3: return readId3v2Mp3(path);
    case FileKind::PlainMp3: return readPlainMp3(path);
    case FileKind::Other: return;
  }
}

void TagControl::saveFile(const std::string& path) {
  // The same kind test as parseFile picks the writer, so a file is written back the way it was
  // read as long as its first item and name are unchanged.
  switch (fileKind(path)) {
    case FileKind::Wav: return writeWav(path);
    case FileKind::Id3v2Mp3: return writeId3v2Mp3(path);
    case FileKind::PlainMp3: return writePlainMp3(path);
    case FileKind::Other: return;
  }
}

void TagControl::readWav(const std::string& path) {
  // The record is zero-filled, so a slot that wavInfoLoad leaves unset reads as empty.
  std::string record(wavfind::kRecordSize, '\0');
  wavfind_.call<bool(const char*, char*)>("wavInfoLoad", path.c_str(), record.data());
  // A field is a slot of the record cut at its first NUL; the comment spans two slots.
  auto field = [&](int slot, size_t length = wavfind::kSlotSize) {
    return std::string(common::cutAtNul(std::string_view(record).substr(wavfind::slotOffset(slot), length)));
  };
  double seconds = common::leadingNumber(field(wavfind::kSeconds));
  // The seconds text is read as its leading number: "205" gives "3:25". A magnitude of 1e15 or
  // more counts as 0, and 0 leaves the duration empty.
  int64_t duration = std::fabs(seconds) < 1e15 ? static_cast<int64_t>(seconds) : 0;
  // Taginfo.Limit is "False" here and "True" for both MP3 readers. The MPEG fields are published
  // empty, the genre name becomes its number (an unknown name gives 12), and the channel count and
  // format name fill the two fields only WAV has.
  publish({{"Taginfo.Limit", "False"},
           {"TagInfo.File", path},
           {"TagInfo.Title", field(wavfind::kTitle)},
           {"TagInfo.Artist", field(wavfind::kArtist)},
           {"TagInfo.Album", field(wavfind::kSource)},
           {"TagInfo.Year", field(wavfind::kDate)},
           {"TagInfo.Comment", field(wavfind::kComment, 2 * wavfind::kSlotSize)},
           {"TagInfo.Genre", std::to_string(genreNumber(field(wavfind::kGenre)))},
           {"TagInfo.Frequency", field(wavfind::kSampleRate)},
           {"TagInfo.Mode", ""},
           {"TagInfo.Emphasis", ""},
           {"TagInfo.Bitrate", ""},
           {"TagInfo.MpegVersion", ""},
           {"TagInfo.MpegLayer", ""},
           {"TagInfo.Padding", ""},
           {"TagInfo.CRC", ""},
           {"TagInfo.Duration", duration != 0 ? durationText(duration) : ""},
           {"TagInfo.Kanalzahl", field(wavfind::kChannels)},
           {"TagInfo.Codierung", field(wavfind::kFormatName)},
           {"TagInfo.CopyRight", ""},
           {"TagInfo.Original", ""},
           {"TagInfo.PrivateBit", ""},
           {"TagInfo.HasTag", ""},
           {"TagInfo.Track", ""},
           {"TagInfo.Tag", ""},
           {"TagInfo.VBR", ""},
           {"TagInfo.Frame", ""}});
}

void TagControl::readId3v2Mp3(const std::string& path) {
  analysis_ = analyseFile(path);
  // analysis_ holds this result until the next read or BinaryHeader call replaces it.
  const Analysis& a = analysis_;
  // Without a frame start there are no technical values: every one of them is unknown.
  auto mpeg = [&](std::string value) { return a.frameFound ? value : std::string(); };
  // The tag fields and HasTag are published even without a frame, while Kanalzahl and Codierung
  // stay empty. A zero sample rate, bitrate, version, layer or frame count shows as empty through
  // positive.
  publish({{"Taginfo.Limit", "True"},
           {"TagInfo.File", path},
           {"TagInfo.Title", a.title},
           {"TagInfo.Artist", a.artist},
           {"TagInfo.Album", a.album},
           {"TagInfo.Year", a.year},
           {"TagInfo.Comment", a.comment},
           {"TagInfo.Genre", positive(a.genre)},
           {"TagInfo.Frequency", mpeg(positive(a.sampleRate))},
           {"TagInfo.Mode", mpeg(a.mode)},
           {"TagInfo.Emphasis", mpeg(a.emphasis)},
           {"TagInfo.Bitrate", mpeg(positive(a.bitrate))},
           {"TagInfo.MpegVersion", mpeg(positive(a.version))},
           {"TagInfo.MpegLayer", mpeg(positive(a.layer))},
           {"TagInfo.Padding", mpeg(a.padding)},
           {"TagInfo.CRC", mpeg(a.crc)},
           {"TagInfo.Duration", mpeg(a.duration != 0 ? durationText(a.duration) : "")},
           {"TagInfo.CopyRight", mpeg(a.copyright)},
           {"TagInfo.Original", mpeg(a.original)},
           {"TagInfo.PrivateBit", mpeg(a.privateBit)},
           {"TagInfo.HasTag", yesNo(a.hasTag)},
           {"TagInfo.Track", a.track},
           {"TagInfo.Tag", ""},
           {"TagInfo.VBR", mpeg(a.vbr ? "True" : "False")},
           {"TagInfo.Frame", mpeg(positive(a.frameCount))},
           {"TagInfo.Kanalzahl", ""},
           {"TagInfo.Codierung", ""}});
}

void TagControl::readPlainMp3(const std::string& path) {
  // The buffer starts as 128 blanks, so a tag that MP3InfoLoad leaves unfilled reads as empty
  // fields after trimming, with genre byte 32.
  std::string tag(kId3v1Size, ' ');
  mp3find_.call<int32_t(const char*, char*)>("MP3InfoLoad", path.c_str(), tag.data());
  auto field = [&](size_t offset, size_t length) {
    // Unlike readTag, fields are trimmed on both sides, and the comment takes all 30 bytes.
    return std::string(common::trimBlanks(common::cutAtNul(std::string_view(tag).substr(offset, length))));
  };
  Values values = {{"Taginfo.Limit", "True"},
                   {"TagInfo.File", path},
                   {"TagInfo.Title", field(3, 30)},
                   {"TagInfo.Artist", field(33, 30)},
                   {"TagInfo.Album", field(63, 30)},
                   {"TagInfo.Year", field(93, 4)},
                   {"TagInfo.Comment", field(97, 30)},
                   {"TagInfo.Genre", std::to_string(static_cast<uint8_t>(tag[127]))}};
  // The technical and the WAV-only variables are all published empty, so this reader sets the same
  // 27 variables as the other two.
  for (const char* unknown : {"TagInfo.Frequency", "TagInfo.Mode", "TagInfo.Emphasis", "TagInfo.Bitrate",
                              "TagInfo.MpegVersion", "TagInfo.MpegLayer", "TagInfo.Padding", "TagInfo.CRC",
                              "TagInfo.Duration", "TagInfo.CopyRight", "TagInfo.Original", "TagInfo.PrivateBit",
                              "TagInfo.HasTag", "TagInfo.Track", "TagInfo.Tag", "TagInfo.VBR", "TagInfo.Frame",
                              "TagInfo.Kanalzahl", "TagInfo.Codierung"})
    values.emplace_back(unknown, "");
  publish(values);
}

void TagControl::writeWav(const std::string& path) {
  // The duration text goes back to whole seconds: "3:25" becomes "205".
  std::string seconds = std::to_string(durationSeconds(readBack("TagInfo.Duration")));
  std::string genreText = readBack("TagInfo.Genre");
  // A genre that is no number leaves the genre slot empty; a number is stored as the genre's name,
  // cut to fit its slot.
  std::optional<int32_t> genre = common::decimalValue(genreText);
  // Every text is cut one short of its slot, so that a NUL always ends it inside the slot.
  auto text = [&](const char* variable, size_t slot) { return fitted(readBack(variable).substr(0, slot - 1), slot, '\0'); };
  // The four technical values are padded with blanks, the texts with NULs.
  auto shown = [&](const std::string& value) { return fitted(value, wavfind::kSlotSize, ' '); };
  // The record is laid out in this order: format name, channels, sample rate, seconds, title,
  // artist, a two-slot comment, genre, album and year.
  std::string record = shown(readBack("TagInfo.Codierung")) + shown(readBack("TagInfo.Kanalzahl")) +
                       shown(readBack("TagInfo.Frequency")) + shown(seconds) +
                       text("TagInfo.Title", wavfind::kSlotSize) + text("TagInfo.Artist", wavfind::kSlotSize) +
                       text("TagInfo.Comment", 2 * wavfind::kSlotSize) +
                       fitted(genre ? std::string(genreString(*genre)).substr(0, wavfind::kSlotSize - 1) : "",
                              wavfind::kSlotSize, '\0') +
                       text("TagInfo.Album", wavfind::kSlotSize) + text("TagInfo.Year", wavfind::kSlotSize);
  wavfind_.call<bool(const char*, const char*)>("wavInfoSave", path.c_str(), record.c_str());
}

void TagControl::writeId3v2Mp3(const std::string& path) {
  // The tag fields of analysis_ are overwritten from the engine; writeTag uses none of its
  // technical fields.
  analysis_.title = readBack("TagInfo.Title");
  analysis_.artist = readBack("TagInfo.Artist");
  analysis_.album = readBack("TagInfo.Album");
  analysis_.year = readBack("TagInfo.Year");
  analysis_.comment = readBack("TagInfo.Comment");
  // A genre that is no number is written as 0, and one past 255 as 255.
  analysis_.genre = genreByte(readBack("TagInfo.Genre"));
  analysis_.track = readBack("TagInfo.Track");
  // The track is the first character's byte, not a parsed number, matching readTag, which
  // publishes that byte as a one-character text. An empty track gives 0 and so no track in the
  // tag.
  uint8_t track = analysis_.track.empty() ? 0 : static_cast<uint8_t>(analysis_.track[0]);
  writeTag(path, analysis_.title, analysis_.artist, analysis_.album, analysis_.year, analysis_.comment,
           analysis_.genre, track);
}

void TagControl::writePlainMp3(const std::string& path) {
  // A 128-byte ID3v1 tag without a track: after "TAG", blank-padded fields of 30, 30, 30, 4 and 30
  // bytes, then the genre byte.
  std::string tag = "TAG" + fitted(readBack("TagInfo.Title"), 30, ' ') + fitted(readBack("TagInfo.Artist"), 30, ' ') +
                    fitted(readBack("TagInfo.Album"), 30, ' ') + fitted(readBack("TagInfo.Year"), 4, ' ') +
                    fitted(readBack("TagInfo.Comment"), 30, ' ');
  tag += static_cast<char>(genreByte(readBack("TagInfo.Genre")));
  mp3find_.call<int32_t(const char*, const char*)>("MP3InfoSave", path.c_str(), tag.c_str());
}

void TagControl::publishGenre(const std::string& number) {
  std::optional<int32_t> genre = common::decimalValue(number);
  // A text that is no number leaves GetGenre unchanged; a number outside the table publishes an
  // empty name, which publish turns into the marker.
  if (genre) publish({{"GetGenre", std::string(genreString(*genre))}});
}

void TagControl::registerMethods() {
  using Arguments = std::vector<std::string>;
  // Missing arguments are added as empty texts, so every index a handler reads exists and can be
  // written.
  auto argument = [](Arguments& arguments, size_t index) -> std::string& {
    if (arguments.size() <= index) arguments.resize(index + 1);
    return arguments[index];
  };
  // The methods with a single text argument clean doubled backslashes from the path; onReadinfo
  // and onWriteinfo use their path as given.
  addMethod("onParseFile", [this](std::string& value) { parseFile(cleanPath(value)); });
  addMethod("onSaveFile", [this](std::string& value) { saveFile(cleanPath(value)); });
  addMethod("onReadinfo", Method([this, argument](Arguments& arguments) {
              parseFile(argument(arguments, 0));
              return std::optional<std::string>("");
            }));
  addMethod("onWriteinfo", Method([this, argument](Arguments& arguments) {
              saveFile(argument(arguments, 0));
              return std::optional<std::string>("");
            }));
  addMethod("onGetGenre", [this](std::string& value) { publishGenre(value); });
  // Accepted but without effect, as are onResize and onVisible.
  addMethod("onEngine", [](std::string& value) { (void)(value == "new"); });
  addMethod("onResize", [](std::string&) {});
  addMethod("onVisible", [](std::string&) {});
  // These call one reader or writer directly, without fileKind, so the caller picks the file kind.
  addMethod("readtaginfo1", [this](std::string& path) { readWav(path); });
  addMethod("writetaginfo1", [this](std::string& path) { writeWav(path); });
  addMethod("writetaginfo2", [this](std::string& path) { writeId3v2Mp3(path); });
  addMethod("readtaginfo3", [this](std::string& path) { readPlainMp3(path); });
  addMethod("writetaginfo3", [this](std::string& path) { writePlainMp3(path); });

  addMethod("BinaryHeader", Method([this, argument](Arguments& arguments) {
              // analysis_ is reset first, so values from an earlier file do not mix with this
              // read. The second and third arguments choose whether the tag and the frame are
              // read.
              analysis_ = Analysis();
              std::string path = argument(arguments, 0);
              return std::optional<std::string>(
                  binaryHeader(path, flagOf(argument(arguments, 1)), flagOf(argument(arguments, 2)), analysis_));
            }));
  addMethod("ByteToBit", Method([argument](Arguments& arguments) {
              return std::optional<std::string>(byteToBit(argument(arguments, 0)));
            }));
  addMethod("BinToDec", Method([argument](Arguments& arguments) {
              return std::optional<std::string>(std::to_string(binToDec(argument(arguments, 0))));
            }));
  addMethod("WriteTag", Method([argument](Arguments& arguments) {
              // Grows the list to seven arguments so that the indexes below all exist: path,
              // title, artist, album, year, comment and genre.
              argument(arguments, 6);
              writeTag(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5],
                       genreByte(arguments[6]));
              // Returns no value, while the other methods here return a text.
              return std::optional<std::string>();
            }));
  addMethod("GetGenreNummer", Method([argument](Arguments& arguments) {
              return std::optional<std::string>(std::to_string(genreNumber(argument(arguments, 0))));
            }));
  addMethod("GetGenrestring", Method([argument](Arguments& arguments) {
              // A text that is no number gives an empty name.
              std::optional<int32_t> number = common::decimalValue(argument(arguments, 0));
              return std::optional<std::string>(number ? std::string(genreString(*number)) : std::string());
            }));
}

}  // namespace taginfo

/*
 * Writes discs as image files into the configured folder, where a "blanks" file, when present,
 * counts the discs left. Each start first checks that no pass runs and joins the last pass's
 * thread, then builds a Pass: a byte count, a Producer that feeds a Sink, and the files to write.
 * launch runs the pass on its own thread; run writes to a reserved .partial file and renames it to
 * the disc's name on success, and finishPass leaves progress and the message for the exports to
 * poll. stop sets the shared flag that waitUntil watches between blocks, then joins.
 */
#include "outside/bwdll/image_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <span>

#include "common/basic.h"
#include "common/text.h"
#include "common/wav.h"
#include "outside/bwdll/burn_list.h"
#include "outside/bwdll/bwdll.h"
#include "outside/bwdll/iso_image.h"
#include "outside/cdrom/cdrom.h"
#include "platform/binary_file.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace bwdll {
namespace {

// Burn lists above a megabyte are refused unread.
constexpr uintmax_t kMaxListBytes = 1 << 20;
// WAV headers with their chunks before the samples must fit in this many bytes.
constexpr size_t kMaxWavHead = 1 << 20;
// About a megabyte, whole sectors: few calls per pass, and a stop or a speed limit acts within a block.
constexpr size_t kBlockBytes = 448 * kSectorBytes;
// At full speed nothing paces the blocks: larger ones mean fewer calls, and still end within a few
// hundredths of a second for progress and a stop.
constexpr size_t kFullSpeedBlockBytes = 32 * kBlockBytes;
constexpr uint64_t kPage = 4096;
// The highest number that three digits hold.
constexpr int kMaxDiscNumber = 999;

// The size is checked before the read, so a file that grows past the limit is refused; one that
// shrinks meanwhile fails the read.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, uintmax_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  return text;
}

// A file written whole under a temporary name and then put in place, so no reader sees half of it.
bool writeWhole(const std::filesystem::path& file, std::string_view content) {
  // On a failed write or rename the temporary file is removed, and the old file stays as it was.
  std::filesystem::path temp = file;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

std::string discName(int number) { return "disc" + common::zeroPadded(number, 3); }

// True when any file of the folder is named discNNN.something for this number.
bool discNumberUsed(const std::vector<std::string>& names, int number) {
  // The dot keeps one number from matching another, and case is ignored: "DISC001.iso.partial"
  // marks number 1 as used.
  const std::string stem = discName(number) + ".";
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return common::startsWithNoCase(name, stem); });
}

// Double quotes become single ones and control bytes are dropped, so the text fits inside a quoted
// cue field; bytes from 0x80 up are kept.
std::string cueText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') c = '\'';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out;
}

// Minutes, seconds and frames at 75 frames a second: sector 4537 gives 01:00:37.
std::string msf(int64_t sector) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(sector / kFramesPerSecond / 60),
                static_cast<long long>(sector / kFramesPerSecond % 60), static_cast<long long>(sector % kFramesPerSecond));
  return text;
}

// Only 16-bit PCM at the CD's channel count and rate is taken.
std::optional<AudioTrack> audioTrack(const BurnListEntry& entry) {
  AudioTrack track;
  track.file = platform::hostPath(entry.path);
  track.title = entry.title;
  if (track.file.empty()) return std::nullopt;
  auto file = platform::BinaryFile::openHost(track.file, platform::BinaryFile::Mode::Read);
  if (!file) return std::nullopt;
  // The header is parsed from at most the first megabyte of the file.
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file->size(), kMaxWavHead)));
  head.resize(file->readAt(0, head.data(), head.size()));
  std::optional<common::WavLayout> layout = common::parseWavLayout(head);
  if (!layout || layout->format != 1 || layout->channels != common::kCdChannels || layout->rate != common::kCdRate ||
      layout->bits != 16)
    return std::nullopt;
  const uint64_t available = file->size() > layout->dataOffset ? file->size() - layout->dataOffset : 0;
  track.dataOffset = layout->dataOffset;
  // The sample count is clamped to what the file holds: a header that claims 1,000,000 bytes when
  // 800,000 follow the data offset gives 800,000.
  track.dataBytes = std::min<uint64_t>(layout->dataBytes, available);
  if (track.dataBytes == 0) return std::nullopt;
  return track;
}

// The disc size and drive count of the section.
WriterConfig withSizes(const common::IniFile& ini, WriterConfig config) {
  // Exactly 74 selects 74 minutes, any other value 80; two drives only for exactly 2. A missing
  // key keeps the default.
  if (std::optional<std::string> minutes = ini.value("writer", "capacity"))
    config.capacityMinutes = common::leadingInt32(*minutes) == 74 ? 74 : 80;
  if (std::optional<std::string> drives = ini.value("writer", "drives"))
    config.drives = common::leadingInt32(*drives) == 2 ? 2 : 1;
  return config;
}

}  // namespace

// A device takes precedence: its config carries no folder. A folder with a drive letter is
// resolved through the prefix's drives; any other relative folder is taken under the prefix.
std::optional<WriterConfig> readWriterConfig(const common::IniFile& ini, const std::filesystem::path& prefix) {
  std::optional<std::string> folder = ini.value("writer", "folder");
  std::optional<std::string> device = ini.value("writer", "device");
  if (device && !device->empty()) {
    WriterConfig config;
    config.device = *device;
    return withSizes(ini, config);
  }
  if (!folder || folder->empty()) return std::nullopt;
  WriterConfig config;
  if (platform::hasDriveLetter(*folder)) {
    config.folder = platform::hostPath(*folder);
    std::error_code ec;
    if (!config.folder.empty() && std::filesystem::is_directory(config.folder, ec)) return withSizes(ini, config);
    // The folder does not exist yet, so only the drive is resolved: the rest is taken as written.
    std::string drive = folder->substr(0, 3);
    std::filesystem::path root = platform::hostPath(drive);
    if (root.empty()) return std::nullopt;
    std::string rest = folder->substr(std::min<size_t>(3, folder->size()));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    config.folder = root / rest;
  } else {
    config.folder = std::filesystem::path(*folder);
    if (config.folder.is_relative()) config.folder = prefix / config.folder;
  }
  return withSizes(ini, config);
}

// No file means no count (blanks unlimited); a file that is unreadable, too large or not all
// digits counts as none left. At most 12 digits, so stoll cannot overflow: " 12\n" gives 12.
std::optional<int64_t> blanksIn(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::exists(folder / "blanks", ec)) return std::nullopt;
  std::optional<std::string> text = readSmallFile(folder / "blanks", 64);
  if (!text) return 0;
  std::string_view digits = *text;
  while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
  while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 12 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return 0;
  return std::stoll(std::string(digits));
}

// The time the bytes take at the given speed: at speed 2, one second's worth of audio bytes takes
// 500 ms. Below 1 or at full speed nothing is paced.
int64_t pacedMilliseconds(uint64_t bytes, int speed) {
  if (speed < 1 || speed >= kFullSpeed) return 0;
  return static_cast<int64_t>(bytes * 1000 / (static_cast<uint64_t>(speed) * kAudioBytesPerSecond));
}

// Each track's INDEX 01 is the running sum of the earlier tracks' whole sectors; lines end in CR
// LF.
std::string cueSheet(const std::string& binName, const std::vector<AudioTrack>& tracks, bool cdText,
                     const std::string& discTitle) {
  std::string sheet;
  if (cdText) sheet += "TITLE \"" + cueText(discTitle) + "\"\r\n";
  sheet += "FILE \"" + binName + "\" BINARY\r\n";
  int64_t sector = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    sheet += "  TRACK " + common::twoDigits(static_cast<long long>(i + 1)) + " AUDIO\r\n";
    if (cdText) sheet += "    TITLE \"" + cueText(tracks[i].title) + "\"\r\n";
    sheet += "    INDEX 01 " + msf(sector) + "\r\n";
    sector += tracks[i].sectors();
  }
  return sheet;
}

// Stops and joins any running pass before the members it uses go away.
ImageWriter::~ImageWriter() { stop(); }

// Read afresh on each call, so edits to the configuration take effect at the next query; a folder
// that cannot be made means no writer.
std::optional<WriterConfig> ImageWriter::config() {
  auto machine = platform::machine();
  std::optional<WriterConfig> config = readWriterConfig(machine->ini(), machine->prefix());
  if (!config) return std::nullopt;
  if (!config->device.empty()) return config;
  std::error_code ec;
  std::filesystem::create_directories(config->folder, ec);
  if (!std::filesystem::is_directory(config->folder, ec)) return std::nullopt;
  return config;
}

bool ImageWriter::writerReady() { return config().has_value(); }

int32_t ImageWriter::diskStatus() {
  std::optional<WriterConfig> writer = config();
  if (!writer) return kNoDisc;
  std::optional<int64_t> blanks = blanksIn(writer->folder);
  // Without a blanks file the writer always has a disc.
  return !blanks || *blanks > 0 ? kDiscWritable : kNoDisc;
}

int32_t ImageWriter::freeFrames() {
  std::optional<WriterConfig> writer = config();
  return writer && diskStatus() == kDiscWritable ? writer->capacityFrames() : 0;
}

// Capacity in data bytes, as many sectors as audio frames.
int64_t ImageWriter::freeBytes() { return static_cast<int64_t>(freeFrames()) * kDataSectorBytes; }

int ImageWriter::deviceCount() {
  std::optional<WriterConfig> writer = config();
  return writer ? writer->drives : 0;
}

// One entry that is not a readable CD-format WAV refuses the whole list.
std::optional<std::vector<AudioTrack>> ImageWriter::readTracks(const AudioJob& job) {
  std::filesystem::path listFile = platform::hostPath(job.listFile);
  if (listFile.empty()) return std::nullopt;
  std::optional<std::string> text = readSmallFile(listFile, kMaxListBytes);
  if (!text) return std::nullopt;
  std::optional<std::vector<BurnListEntry>> entries = parseBurnList(*text, job.cdText);
  if (!entries) return std::nullopt;
  std::vector<AudioTrack> tracks;
  for (const BurnListEntry& entry : *entries) {
    std::optional<AudioTrack> track = audioTrack(entry);
    if (!track) return std::nullopt;
    tracks.push_back(std::move(*track));
  }
  return tracks;
}

// The folder is listed again for every number, so files added meanwhile are seen. The exclusive
// create is what claims a number; any failure to create tries the next one, up to 999.
std::optional<std::string> ImageWriter::reserveDisc(const std::filesystem::path& folder, const std::string& extension,
                                                    Pass& pass) {
  for (int number = 1; number <= kMaxDiscNumber; ++number) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      names.push_back(entry.path().filename().string());
    if (discNumberUsed(names, number)) continue;
    const std::string name = discName(number);
    pass.target = folder / (name + "." + extension);
    pass.partial = folder / (name + "." + extension + ".partial");
    // Made exclusively: a second engine of the same prefix takes the next number.
    int fd = ::open(pass.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    ::close(fd);
    return name;
  }
  return std::nullopt;
}

// Only a blanks file that exists is counted down, and never below zero.
void ImageWriter::takeBlank(const std::filesystem::path& folder) {
  std::optional<int64_t> blanks = blanksIn(folder);
  if (blanks) writeWhole(folder / "blanks", std::to_string(std::max<int64_t>(*blanks - 1, 0)) + "\n");
}

namespace {

// The samples of the tracks one after the other, each padded with zeros to whole sectors.
ImageWriter::Producer audioProducer(std::vector<AudioTrack> tracks) {
  // Shared by every copy of the producer, so all copies advance the same position.
  struct State {
    std::vector<AudioTrack> tracks;
    size_t index = 0;
    uint64_t at = 0;
    std::optional<platform::BinaryFile> file;
  };
  auto state = std::make_shared<State>();
  state->tracks = std::move(tracks);
  return [state](ImageWriter::Sink& sink, size_t bytes) -> int64_t {
    while (state->index < state->tracks.size()) {
      const AudioTrack& track = state->tracks[state->index];
      // Each track is padded with zeros from the end of its samples up to its last whole sector.
      const uint64_t padded = static_cast<uint64_t>(track.sectors()) * kSectorBytes;
      // A finished track closes its file and moves on to the next.
      if (state->at >= padded) {
        ++state->index;
        state->at = 0;
        state->file.reset();
        continue;
      }
      if (!state->file) state->file = platform::BinaryFile::openHost(track.file, platform::BinaryFile::Mode::Read);
      if (!state->file) return -1;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, padded - state->at));
      const size_t fromFile =
          state->at < track.dataBytes ? static_cast<size_t>(std::min<uint64_t>(want, track.dataBytes - state->at)) : 0;
      // A file that shrank or cannot be read fails the pass.
      if (fromFile > 0 && !sink.copyFrom(state->file->descriptor(), track.dataOffset + state->at, fromFile)) return -1;
      if (!sink.zeros(want - fromFile)) return -1;
      state->at += want;
      // One call never crosses from one track into the next; 0 is returned only when all tracks
      // are done.
      return static_cast<int64_t>(want);
    }
    return 0;
  };
}

ImageWriter::Producer isoProducer(std::unique_ptr<IsoImageStream> stream) {
  // Shared because a std::function must be copyable and the stream is not.
  std::shared_ptr<IsoImageStream> shared = std::move(stream);
  return [shared](ImageWriter::Sink& sink, size_t bytes) -> int64_t { return shared->writeTo(sink, bytes); };
}

// The descriptor is closed when the last copy of the producer holding it goes.
std::shared_ptr<int> openForReading(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::shared_ptr<int>(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
}

// `total` bytes of an open file from `offset` on; the pass fails when the file ends early, or when
// `stillValid`, asked once every byte is given, says the bytes can no longer be trusted.
ImageWriter::Producer rangeProducer(std::shared_ptr<int> fd, uint64_t offset, uint64_t total,
                                    std::function<bool()> stillValid = {}) {
  auto at = std::make_shared<uint64_t>(0);
  return [fd, offset, total, at, stillValid](ImageWriter::Sink& sink, size_t bytes) -> int64_t {
    // at never passes total, so the subtraction cannot wrap.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, total - *at));
    if (want == 0) return 0;
    if (!sink.copyFrom(*fd, offset + *at, want)) return -1;
    *at += want;
    // Validity is asked once, after the last byte has been given.
    if (*at == total && stillValid && !stillValid()) return -1;
    return static_cast<int64_t>(want);
  };
}

// The bytes of a file of the working folder; the pass fails when it ends before `size`, or when it is
// not, before and after, the file `expected` describes.
std::optional<ImageWriter::Producer> fileProducer(const std::filesystem::path& file, uint64_t& size,
                                                  const std::optional<platform::FileIdentity>& expected = {}) {
  std::shared_ptr<int> fd = openForReading(file);
  // The identity comes from the open descriptor, so it describes the file that is read even if the
  // name is later replaced.
  const std::optional<platform::FileIdentity> opened = fd ? platform::descriptorIdentity(*fd) : std::nullopt;
  if (!opened || opened->kind != platform::FileKind::Regular) return std::nullopt;
  size = opened->size;
  if (!expected) return rangeProducer(fd, 0, size);
  auto unchanged = [fd, expected] {
    const std::optional<platform::FileIdentity> now = platform::descriptorIdentity(*fd);
    return now && now->sameBytesAs(*expected);
  };
  // Checked before the first byte as well as after the last.
  if (!unchanged()) return std::nullopt;
  return rangeProducer(fd, 0, size, unchanged);
}

// The tracks of a source image, as long as it is the file the read pass saw, before and after.
std::optional<ImageWriter::Producer> sourceImageProducer(const cdrom::RawImageFile& image,
                                                         const platform::FileIdentity& seen) {
  std::shared_ptr<int> fd = openForReading(image.file);
  // The fd test comes first, so unchanged is never called without a descriptor.
  auto unchanged = [fd, seen] { return platform::descriptorIdentity(*fd) == seen; };
  if (!fd || !unchanged()) return std::nullopt;
  return rangeProducer(fd, image.offset, image.bytes, unchanged);
}

// Every track of a disc, raw sector after raw sector.
ImageWriter::Producer rawDiscProducer(std::unique_ptr<cdrom::RawDisc> disc) {
  struct State {
    std::unique_ptr<cdrom::RawDisc> disc;
    size_t index = 0;
    int32_t at = 0;
  };
  auto state = std::make_shared<State>();
  state->disc = std::move(disc);
  return [state](ImageWriter::Sink& sink, size_t bytes) -> int64_t {
    const std::vector<cdrom::RawTrack>& tracks = state->disc->layout().tracks;
    // Finished and empty tracks are skipped before reading.
    while (state->index < tracks.size() && state->at >= tracks[state->index].sectors) {
      ++state->index;
      state->at = 0;
    }
    if (state->index == tracks.size()) return 0;
    const cdrom::RawTrack& track = tracks[state->index];
    std::vector<uint8_t>& block = sink.scratch();
    // Whole sectors only, at most what the scratch block holds.
    const size_t fit = std::min(bytes, block.size()) / kSectorBytes;
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(fit), track.sectors - state->at);
    if (!state->disc->read(track, state->at, count, block.data())) return -1;
    const size_t got = static_cast<size_t>(count) * kSectorBytes;
    if (!sink.put(block.data(), got)) return -1;
    state->at += count;
    return static_cast<int64_t>(got);
  };
}

}  // namespace

// A negative output means a simulation: every byte is dropped. The kernel copy is only tried with
// a real output.
ImageWriter::Sink::Sink(int output) : output_(output), kernelCopy_(output >= 0), block_(kBlockBytes) {}

bool ImageWriter::Sink::put(const uint8_t* data, size_t bytes) {
  if (output_ < 0) return true;
  while (bytes > 0) {
    const ssize_t n = ::write(output_, data, bytes);
    // An interrupted write is retried; a write of zero bytes counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool ImageWriter::Sink::zeros(size_t bytes) {
  while (bytes > 0) {
    const size_t now = std::min(bytes, block_.size());
    std::fill(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(now), 0);
    if (!put(block_.data(), now)) return false;
    bytes -= now;
  }
  return true;
}

bool ImageWriter::Sink::copyFrom(int fd, uint64_t offset, size_t bytes) {
  // The output's current offset, where the copied bytes must go.
  const off_t at = kernelCopy_ ? ::lseek(output_, 0, SEEK_CUR) : -1;
  // The kernel copies well only between offsets that sit alike in their pages. A WAV's samples (after a
  // 44- or 46-byte head) seldom sit as a track's start in the image does: those go through the 1 MB
  // buffer, which costs little more than half the processor time of the kernel's copy then.
  if (kernelCopy_ && at >= 0 && static_cast<uint64_t>(at) % kPage == offset % kPage) {
    const size_t moved = platform::kernelCopy(fd, offset, output_, static_cast<uint64_t>(at), bytes);
    // The output is moved past the copied bytes so the next write follows them.
    if (moved == bytes) return ::lseek(output_, at + static_cast<off_t>(moved), SEEK_SET) >= 0;
    // A pipe, another file system, or a file that ended early: the plain copy goes on or finds out which.
    kernelCopy_ = false;
    // The output is put back and the whole range is copied through the buffer; the kernel copy
    // stays off for the rest of this sink's pass.
    if (::lseek(output_, at, SEEK_SET) < 0) return false;
  }
  for (size_t done = 0; done < bytes;) {
    const size_t now = std::min(bytes - done, block_.size());
    const ssize_t n = ::pread(fd, block_.data(), now, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!put(block_.data(), static_cast<size_t>(n))) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A simulation reserves no disc, writes no sheet and uses no blank. Otherwise the blank is counted
// off before the pass runs, so a pass that fails has still used it.
bool ImageWriter::startDiscPass(Pass pass, const std::string& extension,
                                const std::function<std::string(const std::string&)>& sheetFor) {
  std::optional<WriterConfig> writer = config();
  if (!writer || diskStatus() != kDiscWritable) return false;
  if (!pass.simulation) {
    std::optional<std::string> name = reserveDisc(writer->folder, extension, pass);
    if (!name) return false;
    if (sheetFor) {
      pass.sheetFile = writer->folder / (*name + ".cue");
      pass.sheet = sheetFor(*name);
    }
    takeBlank(writer->folder);
  }
  launch(std::move(pass));
  return true;
}

bool ImageWriter::recordAudio(const AudioJob& job) {
  // Only a finished pass's thread is joined here; a running one refuses the start.
  if (running_) return false;
  joinPass();
  std::optional<WriterConfig> writer = config();
  if (!writer || diskStatus() != kDiscWritable) return false;
  std::optional<std::vector<AudioTrack>> tracks = readTracks(job);
  if (!tracks) return false;
  int64_t sectors = 0;
  for (const AudioTrack& track : *tracks) sectors += track.sectors();
  // Sectors are compared with capacity frames, one per sector.
  if (sectors > writer->capacityFrames()) return false;

  Pass pass;
  pass.total = static_cast<uint64_t>(sectors) * kSectorBytes;
  pass.simulation = job.simulation;
  pass.speed = job.speed;
  pass.cdText = job.cdText;
  pass.discTitle = job.title;
  for (const AudioTrack& track : *tracks)
    pass.shape.push_back({static_cast<uint64_t>(track.sectors()) * kSectorBytes, true, track.title});
  // sheetFor captures by reference; startDiscPass calls it before returning, while tracks and job
  // still exist.
  auto sheetFor = [&](const std::string& name) { return cueSheet(name + ".bin", *tracks, job.cdText, job.title); };
  // A copy goes to the producer because tracks is still read by sheetFor.
  std::vector<AudioTrack> copy = *tracks;
  pass.produce = audioProducer(std::move(copy));
  return startDiscPass(std::move(pass), "bin", sheetFor);
}

// On the fly, every disc streams from the staging folder. Otherwise this pass only builds
// work/image.iso, with no disc and no blank, and each Next writes a disc from that image.
bool ImageWriter::recordIsoFirst(const IsoJob& job) {
  if (running_) return false;
  joinPass();
  dataDisc_.reset();
  std::optional<WriterConfig> writer = config();
  const std::filesystem::path staging = platform::hostPath(job.stagingFolder);
  const std::filesystem::path work = platform::hostPath(job.workFolder);
  if (!writer || staging.empty() || work.empty()) return false;
  DataDisc disc{job, staging, {}, {}, {}};
  if (job.onTheFly) {
    dataDisc_ = disc;
    if (isoDiscPass()) return true;
    dataDisc_.reset();
    return false;
  }
  std::unique_ptr<IsoImageStream> stream = IsoImageStream::open(staging, job.title);
  // An image larger than the disc's data capacity is refused before anything is written.
  if (!stream || stream->size() > static_cast<uint64_t>(writer->capacityFrames()) * kDataSectorBytes) return false;
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  disc.image = work / "image.iso";
  Pass pass;
  pass.total = stream->size();
  pass.produce = isoProducer(std::move(stream));
  pass.target = disc.image;
  pass.partial = work / "image.iso.partial";
  dataDisc_ = disc;
  launch(std::move(pass));
  return true;
}

bool ImageWriter::recordIsoNext() {
  if (running_ || !dataDisc_) return false;
  joinPass();
  return isoDiscPass();
}

// Builds one data disc pass from the staged folder or from the image.
bool ImageWriter::isoDiscPass() {
  Pass pass;
  pass.simulation = dataDisc_->job.simulation;
  pass.speed = dataDisc_->job.speed;
  if (dataDisc_->image.empty()) {
    const bool first = dataDisc_->snapshot.empty();
    std::unique_ptr<IsoImageStream> stream =
        IsoImageStream::open(dataDisc_->staging, dataDisc_->job.title, first ? nullptr : &dataDisc_->snapshot);
    if (!stream) return false;
    // The first disc's snapshot is kept, and every later stream is opened with it.
    if (first) dataDisc_->snapshot = stream->snapshot();
    pass.total = stream->size();
    pass.produce = isoProducer(std::move(stream));
  } else {
    // The first disc may share the image's bytes (the image goes with the working folder at the end);
    // every further disc is a copy of them, and they must not have changed meanwhile, also not through
    // the first disc's name.
    const bool first = !dataDisc_->imageIdentity;
    if (first) dataDisc_->imageIdentity = platform::hostFileIdentity(dataDisc_->image);
    std::optional<Producer> image = fileProducer(dataDisc_->image, pass.total, dataDisc_->imageIdentity);
    if (!image) return false;
    pass.produce = std::move(*image);
    // sameAs lets shareFile give the first disc the image's own bytes.
    if (first) pass.sameAs = dataDisc_->image;
  }
  // Checked after the size is known, against the blank's data capacity.
  if (pass.total > static_cast<uint64_t>(freeBytes())) return false;
  pass.shape.push_back({pass.total, false, {}});
  return startDiscPass(std::move(pass), "iso");
}

// Copies the first CD device's disc. When that disc is a raw image file, the file's identity is
// kept and every disc is read from it directly; otherwise this pass reads the disc into
// work/copy.bin with a cue sheet.
bool ImageWriter::copyFirst(const std::string& workFolder, bool simulation, int speed) {
  if (running_) return false;
  joinPass();
  discCopy_.reset();
  std::optional<WriterConfig> writer = config();
  const std::filesystem::path work = platform::hostPath(workFolder);
  if (!writer || work.empty()) return false;
  std::vector<cdrom::Device> sources = cdrom::devices(*platform::machine());
  if (sources.empty()) return false;
  std::unique_ptr<cdrom::RawDisc> disc = cdrom::RawDisc::open(sources.front().source);
  if (!disc || disc->layout().sectors() > writer->capacityFrames()) return false;
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  DiscCopy copy{work / "copy.bin", disc->layout(), simulation, speed, disc->imageFile(), {}};
  if (std::optional<platform::FileIdentity> seen = copy.image ? platform::hostFileIdentity(copy.image->file) : std::nullopt) {
    copy.imageIdentity = *seen;
    discCopy_ = std::move(copy);
    // The empty pass ends at once with the pass-finished message, so the caller sees the read pass
    // as done.
    Pass noted;  // nothing to read: a pass without bytes that ends at once
    noted.simulation = true;
    noted.reportsTracks = false;
    noted.produce = [](Sink&, size_t) -> int64_t { return 0; };
    launch(std::move(noted));
    return true;
  }
  copy.image.reset();
  Pass pass;
  pass.total = static_cast<uint64_t>(copy.layout.sectors()) * kSectorBytes;
  pass.reportsTracks = false;
  pass.target = copy.bin;
  pass.partial = work / "copy.bin.partial";
  pass.sheetFile = work / "copy.cue";
  pass.sheet = cdrom::rawCueSheet("copy.bin", copy.layout);
  pass.produce = rawDiscProducer(std::move(disc));
  discCopy_ = std::move(copy);
  launch(std::move(pass));
  return true;
}

bool ImageWriter::copyNext() {
  if (running_ || !discCopy_) return false;
  joinPass();
  Pass pass;
  pass.simulation = discCopy_->simulation;
  pass.speed = discCopy_->speed;
  std::optional<Producer> bin;
  if (discCopy_->image) {
    bin = sourceImageProducer(*discCopy_->image, discCopy_->imageIdentity);
    pass.total = discCopy_->image->bytes;
  } else {
    bin = fileProducer(discCopy_->bin, pass.total);
  }
  // The bytes must be the layout's whole sectors exactly, or no disc is started.
  if (!bin || pass.total != static_cast<uint64_t>(discCopy_->layout.sectors()) * kSectorBytes) return false;
  if (discCopy_->layout.sectors() > freeFrames()) return false;
  pass.produce = std::move(*bin);
  // A local copy that the sheet lambda reads during startDiscPass.
  const cdrom::RawLayout layout = discCopy_->layout;
  pass.discTitle = layout.title;
  // CD-Text is on when the disc or any track has a title.
  pass.cdText = !layout.title.empty();
  for (const cdrom::RawTrack& track : layout.tracks) {
    pass.shape.push_back({static_cast<uint64_t>(track.sectors) * kSectorBytes, track.kind == cdrom::RawTrack::Audio,
                          track.title});
    pass.cdText = pass.cdText || !track.title.empty();
  }
  return startDiscPass(std::move(pass), "bin",
                       [&](const std::string& name) { return cdrom::rawCueSheet(name + ".bin", layout); });
}

// State is reset before the thread starts, and running_ is set before it, so a poll right after
// the start sees the pass running.
void ImageWriter::launch(Pass pass) {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = false;
  }
  message_ = kNothingNew;
  progress_ = 0;
  writingTracks_ = pass.reportsTracks;
  running_ = true;
  thread_ = std::thread([this, pass = std::move(pass)]() mutable { run(std::move(pass)); });
}

// Sleeps until the deadline unless stop wakes it; false means a stop was asked for.
bool ImageWriter::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return stopRequested_; });
  return !stopRequested_;
}

// Asks the producer for at most one block at a time. Progress is in per mille: 2,500,000 bytes of
// 10,000,000 give 250. The pace is measured from the start, so time spent producing counts against
// it.
bool ImageWriter::writeAll(const Pass& pass, int output) {
  const auto start = std::chrono::steady_clock::now();
  Sink sink(output);
  const size_t block = pacedMilliseconds(kBlockBytes, pass.speed) == 0 ? kFullSpeedBlockBytes : kBlockBytes;
  uint64_t done = 0;
  for (;;) {
    const int64_t n = pass.produce(sink, std::min<uint64_t>(block, pass.total - done));
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
    // A total of zero divides by 1; such a pass asks for zero bytes and ends complete at once.
    progress_ = static_cast<int32_t>(std::min<uint64_t>(done * 1000 / std::max<uint64_t>(pass.total, 1), 1000));
    if (!waitUntil(start + std::chrono::milliseconds(pacedMilliseconds(done, pass.speed)))) return false;
    if (done == pass.total) break;
  }
  // A source that ended early (a file that shrank) leaves the disc incomplete.
  return done == pass.total;
}

namespace {

// The file a pass writes, empty. A reserved disc's file is empty already and is not truncated: ext4
// takes a truncation to zero followed by writes for a file being replaced, and pushes all of it to
// the disk when it is closed, which made every disc wait for the disk.
int openPartial(const std::filesystem::path& partial) {
  // Opened without truncation; only a file that already holds bytes is cut to zero.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const std::optional<platform::FileIdentity> opened = platform::descriptorIdentity(fd);
  if (fd >= 0 && (!opened || (opened->size > 0 && ::ftruncate(fd, 0) != 0))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// A disc that is exactly a file of ours, written at full speed to a file, gets that file's bytes under
// its own name: the same bytes, without writing them again.
bool ImageWriter::shareFile(const Pass& pass) {
  // Only a real disc at full speed: a paced or simulated pass writes its bytes as usual.
  if (pass.sameAs.empty() || pass.simulation || pacedMilliseconds(pass.total, pass.speed) > 0) return false;
  // The link fails when the target exists or lies on another file system; the pass then writes the
  // bytes instead.
  if (::link(pass.sameAs.c_str(), pass.target.c_str()) != 0) return false;
  std::error_code ec;
  // The empty reserved file is no longer needed.
  std::filesystem::remove(pass.partial, ec);
  return true;
}

void ImageWriter::run(Pass pass) {
  bool stoppedEarly;
  {
    std::lock_guard lock(mutex_);
    stoppedEarly = stopRequested_;
  }
  // A stop asked before the pass began skips the link.
  if (!stoppedEarly && shareFile(pass)) {
    pass.produce = nullptr;
    finishPass(true, false);
    return;
  }
  int output = -1;
  if (!pass.simulation) output = openPartial(pass.partial);
  platform::reserveSpace(output, pass.total);
  bool written = (pass.simulation || output >= 0) && writeAll(pass, output);
  // A failed close fails the pass, since written bytes may not have reached the file.
  if (output >= 0) written = ::close(output) == 0 && written;
  pass.produce = nullptr;  // the source is let go before the pass reports its end
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = stopRequested_;
  }
  std::error_code ec;
  // The disc takes its name first, then its sheet; a sheet that cannot be written removes the disc
  // again.
  if (written && !stopped && !pass.simulation) {
    std::filesystem::rename(pass.partial, pass.target, ec);
    written = !ec && (pass.sheetFile.empty() || writeWhole(pass.sheetFile, pass.sheet));
    if (!written) std::filesystem::remove(pass.target, ec);
  }
  // After a successful rename the partial name no longer exists; otherwise the partial file is
  // removed.
  if (!pass.simulation && (!written || stopped)) std::filesystem::remove(pass.partial, ec);
  finishPass(written, stopped);
}

// A stopped pass keeps its progress and message and raises no signal; running_ is cleared before
// the signal so the caller can start the next pass.
void ImageWriter::finishPass(bool written, bool stopped) {
  writingTracks_ = false;
  if (!stopped) {
    if (written) progress_ = 1000;
    message_ = written ? kPassFinished : kEngineFailed;
  }
  running_ = false;
  if (!stopped) platform::raise(kPassEndedSignal);
}

// Each start calls this after checking running_, so it only joins a thread that has finished.
void ImageWriter::joinPass() {
  if (thread_.joinable()) thread_.join();
}

// The flag is set under the lock and then notified, so a waitUntil cannot miss it; it stays set
// until the next launch.
void ImageWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  joinPass();
  writingTracks_ = false;
}


}  // namespace bwdll

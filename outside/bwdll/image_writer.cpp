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
#include "common/binary_file.h"
#include "common/text.h"
#include "common/wav.h"
#include "outside/bwdll/burn_list.h"
#include "platform/paths.h"

namespace bwdll {
namespace {

constexpr uintmax_t kMaxListBytes = 1 << 20;
// WAV headers with their chunks before the samples must fit in this many bytes.
constexpr size_t kMaxWavHead = 1 << 20;
// About a megabyte, whole sectors: few calls per pass, and a stop or a speed limit acts within a block.
constexpr size_t kBlockBytes = 448 * kSectorBytes;
constexpr int kMaxDiscNumber = 999;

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
  const std::string stem = discName(number) + ".";
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return common::startsWithNoCase(name, stem); });
}

std::string cueText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') c = '\'';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out;
}

std::string msf(int64_t sector) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(sector / kFramesPerSecond / 60),
                static_cast<long long>(sector / kFramesPerSecond % 60), static_cast<long long>(sector % kFramesPerSecond));
  return text;
}

std::optional<AudioTrack> audioTrack(const BurnListEntry& entry) {
  AudioTrack track;
  track.file = platform::hostPath(entry.path);
  track.title = entry.title;
  if (track.file.empty()) return std::nullopt;
  auto file = common::BinaryFile::open(track.file, common::BinaryFile::Mode::Read);
  if (!file) return std::nullopt;
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file->size(), kMaxWavHead)));
  head.resize(file->readAt(0, head.data(), head.size()));
  std::optional<common::WavLayout> layout = common::parseWavLayout(head);
  if (!layout || layout->format != 1 || layout->channels != common::kCdChannels || layout->rate != common::kCdRate ||
      layout->bits != 16)
    return std::nullopt;
  const uint64_t available = file->size() > layout->dataOffset ? file->size() - layout->dataOffset : 0;
  track.dataOffset = layout->dataOffset;
  track.dataBytes = std::min<uint64_t>(layout->dataBytes, available);
  if (track.dataBytes == 0) return std::nullopt;
  return track;
}

// The disc size and drive count of the section.
WriterConfig withSizes(const common::IniFile& ini, WriterConfig config) {
  if (std::optional<std::string> minutes = ini.value("writer", "capacity"))
    config.capacityMinutes = common::leadingInt32(*minutes) == 74 ? 74 : 80;
  if (std::optional<std::string> drives = ini.value("writer", "drives"))
    config.drives = common::leadingInt32(*drives) == 2 ? 2 : 1;
  return config;
}

}  // namespace

std::optional<WriterConfig> readWriterConfig(const common::IniFile& ini, const std::filesystem::path& prefix) {
  std::optional<std::string> folder = ini.value("writer", "folder");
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

int64_t pacedMilliseconds(uint64_t bytes, int speed) {
  if (speed < 1 || speed >= kFullSpeed) return 0;
  return static_cast<int64_t>(bytes * 1000 / (static_cast<uint64_t>(speed) * kAudioBytesPerSecond));
}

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

ImageWriter::~ImageWriter() { stop(); }

std::optional<WriterConfig> ImageWriter::config() {
  auto machine = platform::machine();
  std::optional<WriterConfig> config = readWriterConfig(machine->ini(), machine->prefix());
  if (!config) return std::nullopt;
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
  return !blanks || *blanks > 0 ? kDiscWritable : kNoDisc;
}

int32_t ImageWriter::freeFrames() {
  std::optional<WriterConfig> writer = config();
  return writer && diskStatus() == kDiscWritable ? writer->capacityFrames() : 0;
}

int64_t ImageWriter::freeBytes() { return static_cast<int64_t>(freeFrames()) * kDataSectorBytes; }

int ImageWriter::deviceCount() {
  std::optional<WriterConfig> writer = config();
  return writer ? writer->drives : 0;
}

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

bool ImageWriter::reserveDisc(const std::filesystem::path& folder, Pass& pass) {
  for (int number = 1; number <= kMaxDiscNumber; ++number) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      names.push_back(entry.path().filename().string());
    if (discNumberUsed(names, number)) continue;
    const std::string name = discName(number);
    pass.bin = folder / (name + ".bin");
    pass.cue = folder / (name + ".cue");
    pass.partial = folder / (name + ".bin.partial");
    // Made exclusively: a second engine of the same prefix takes the next number.
    int fd = ::open(pass.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    ::close(fd);
    pass.sheet = name + ".bin";
    return true;
  }
  return false;
}

void ImageWriter::takeBlank(const std::filesystem::path& folder) {
  std::optional<int64_t> blanks = blanksIn(folder);
  if (blanks) writeWhole(folder / "blanks", std::to_string(std::max<int64_t>(*blanks - 1, 0)) + "\n");
}

bool ImageWriter::recordAudio(const AudioJob& job) {
  if (running_) return false;
  joinPass();
  std::optional<WriterConfig> writer = config();
  if (!writer || diskStatus() != kDiscWritable) return false;
  std::optional<std::vector<AudioTrack>> tracks = readTracks(job);
  if (!tracks) return false;
  int64_t sectors = 0;
  for (const AudioTrack& track : *tracks) sectors += track.sectors();
  if (sectors > writer->capacityFrames()) return false;

  Pass pass;
  pass.tracks = std::move(*tracks);
  pass.simulation = job.simulation;
  pass.speed = job.speed;
  if (!pass.simulation) {
    if (!reserveDisc(writer->folder, pass)) return false;
    pass.sheet = cueSheet(pass.sheet, pass.tracks, job.cdText, job.title);
    takeBlank(writer->folder);
  }
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = false;
  }
  message_ = kNothingNew;
  progress_ = 0;
  writingTracks_ = true;
  running_ = true;
  thread_ = std::thread([this, pass = std::move(pass)]() mutable { run(std::move(pass)); });
  return true;
}

bool ImageWriter::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return stopRequested_; });
  return !stopRequested_;
}

bool ImageWriter::writeTracks(const Pass& pass, int output) {
  uint64_t total = 0;
  for (const AudioTrack& track : pass.tracks) total += static_cast<uint64_t>(track.sectors()) * kSectorBytes;
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> block(kBlockBytes);
  uint64_t done = 0;
  bool kernelCopy = true;
  auto advance = [&](size_t bytes) {
    done += bytes;
    progress_ = static_cast<int32_t>(std::min<uint64_t>(done * 1000 / std::max<uint64_t>(total, 1), 1000));
    return waitUntil(start + std::chrono::milliseconds(pacedMilliseconds(done, pass.speed)));
  };
  auto put = [&](const uint8_t* data, size_t bytes) {
    if (output < 0) return true;
    while (bytes > 0) {
      ssize_t n = ::write(output, data, bytes);
      if (n <= 0) return false;
      data += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  };
  for (const AudioTrack& track : pass.tracks) {
    auto file = common::BinaryFile::open(track.file, common::BinaryFile::Mode::Read);
    if (!file) return false;
    const uint64_t padded = static_cast<uint64_t>(track.sectors()) * kSectorBytes;
    for (uint64_t at = 0; at < padded;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), padded - at));
      const size_t fromFile =
          at < track.dataBytes ? static_cast<size_t>(std::min<uint64_t>(want, track.dataBytes - at)) : 0;
      // Samples go from file to image inside the kernel where it can; a simulation only reads them.
      if (fromFile > 0 && output >= 0 && kernelCopy) {
        loff_t in = static_cast<loff_t>(track.dataOffset + at);
        size_t moved = 0;
        while (moved < fromFile) {
          const ssize_t n = ::copy_file_range(file->descriptor(), &in, output, nullptr, fromFile - moved, 0);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          moved += static_cast<size_t>(n);
        }
        if (moved == fromFile) {
          std::fill(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(want - fromFile), 0);
          if (!put(block.data(), want - fromFile) || !advance(want)) return false;
          at += want;
          continue;
        }
        // Another file system, or a file that shrank: the plain copy below goes on or finds out which.
        kernelCopy = false;
        if (moved > 0 && ::lseek(output, -static_cast<off_t>(moved), SEEK_CUR) < 0) return false;
      }
      size_t got = 0;
      if (fromFile > 0) {
        got = file->readAt(track.dataOffset + at, block.data(), fromFile);
        if (got != fromFile) return false;  // the file shrank or cannot be read
      }
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.begin() + static_cast<std::ptrdiff_t>(want), 0);
      if (!put(block.data(), want) || !advance(want)) return false;
      at += want;
    }
  }
  return true;
}

void ImageWriter::run(Pass pass) {
  int output = -1;
  if (!pass.simulation) output = ::open(pass.partial.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool written = (pass.simulation || output >= 0) && writeTracks(pass, output);
  if (output >= 0) written = ::close(output) == 0 && written;
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = stopRequested_;
  }
  std::error_code ec;
  if (written && !stopped && !pass.simulation) {
    std::filesystem::rename(pass.partial, pass.bin, ec);
    written = !ec && writeWhole(pass.cue, pass.sheet);
    if (!written) std::filesystem::remove(pass.bin, ec);
  }
  if (!pass.simulation && (!written || stopped)) std::filesystem::remove(pass.partial, ec);
  writingTracks_ = false;
  if (!stopped) {
    if (written) progress_ = 1000;
    message_ = written ? kPassFinished : kEngineFailed;
  }
  running_ = false;
}

void ImageWriter::joinPass() {
  if (thread_.joinable()) thread_.join();
}

void ImageWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  joinPass();
  writingTracks_ = false;
}

std::unique_ptr<Engine> makeEngine() { return std::make_unique<ImageWriter>(); }

}  // namespace bwdll

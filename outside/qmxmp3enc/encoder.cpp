/*
 * Encodes a mono or stereo 16-bit source into an MP3 file with LAME, on one worker thread that
 * Encoder::start launches and Encoder::stop joins. The source is either a complete file read
 * through libsndfile or a 16-bit WAV that another program is still writing, which is followed by
 * polling. run checks the target, encodes chunk by chunk into a working file and rewrites its
 * first frame with the LAME header. Only then does it commit the working file over the target.
 * Progress stays within 0 to 999 while encoding, becomes 1000 after commit, and is -1 on failure
 * or stop, with error_ holding the code.
 */
#include "outside/qmxmp3enc/encoder.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "common/wav.h"
#include "outside/qmxmp3enc/qmxmp3enc.h"
#include "platform/files.h"

namespace qmxmp3enc {
namespace {

// Frames per read and per encode call; the pcm buffer holds twice this many samples, so a stereo
// chunk fits.
constexpr size_t kChunkFrames = 8192;
constexpr int kFastQuality = 7;  // LAME's "fast" setting
constexpr int kHighQuality = 2;  // LAME's "high quality" setting
constexpr int kDefaultKbps = 128;
constexpr auto kStreamPoll = std::chrono::milliseconds(20);

// Reads 16-bit frames from the source; nullopt on a read error, 0 frames at the end.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  int rate = 0;
  int channels = 0;
  virtual std::optional<size_t> read(int16_t* out, size_t maxFrames) = 0;
  virtual int32_t perMille() const = 0;
};

// A complete file in any format libsndfile reads.
class FileSource final : public FrameSource {
 public:
  ~FileSource() override {
    if (file_ != nullptr) sf_close(file_);
  }
  int32_t open(const std::filesystem::path& path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (file_ == nullptr) return kMp3encSourceUnreadable;
    // Only one or two channels are accepted, matching the two LAME encode calls in run.
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) return kMp3encUnsupportedFormat;
    rate = info.samplerate;
    channels = info.channels;
    // An unknown length of 0 or below leaves total_ at 0, and perMille then reports 0 throughout.
    // For example, 441000 frames with 220500 read gives 500.
    total_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    return kMp3encOk;
  }
  std::optional<size_t> read(int16_t* out, size_t maxFrames) override {
    sf_count_t got = sf_readf_short(file_, out, static_cast<sf_count_t>(maxFrames));
    if (got < 0) return std::nullopt;
    read_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }
  int32_t perMille() const override { return total_ == 0 ? 0 : static_cast<int32_t>(read_ * 1000 / total_); }

 private:
  SNDFILE* file_ = nullptr;
  uint64_t total_ = 0;
  uint64_t read_ = 0;
};

// A 16-bit PCM WAV file another program is still writing. A data size of 0 (or all ones) in its header
// means the writer has not finished; the encode follows the file until the header gets its final size
// and that much is read, or until the stream is declared ended.
class GrowingSource final : public FrameSource {
 public:
  GrowingSource(const std::atomic<bool>& stop, const std::atomic<bool>& ended) : stop_(stop), ended_(ended) {}
  ~GrowingSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int32_t open(const std::filesystem::path& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return kMp3encSourceUnreadable;
    // The header may not be written yet: poll every 20 ms until it parses, giving up on stop,
    // stream end or a vanished file.
    while (!readHeader()) {
      if (stop_ || ended_ || !std::filesystem::exists(path_)) return kMp3encSourceUnreadable;
      std::this_thread::sleep_for(kStreamPoll);
    }
    // Format tag 1 is integer PCM; only 16-bit samples go straight into the int16 buffer.
    if (layout_.format != 1 || layout_.bits != 16) return kMp3encSourceUnreadable;
    if (layout_.channels < 1 || layout_.channels > 2 || layout_.rate <= 0) return kMp3encUnsupportedFormat;
    rate = layout_.rate;
    channels = layout_.channels;
    return kMp3encOk;
  }
  std::optional<size_t> read(int16_t* out, size_t maxFrames) override {
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    for (;;) {
      uint64_t wanted = maxFrames * frameBytes;
      // With a final size, the read is capped at what the header still promises and then rounded
      // down to whole frames. For example, with stereo 4-byte frames and 10 bytes left, 8 are
      // read; then 2 remain, round to 0, and the read ends.
      if (finalSize()) wanted = std::min<uint64_t>(wanted, layout_.dataBytes - consumed_);
      wanted -= wanted % frameBytes;
      if (wanted == 0) return 0;
      ssize_t got = ::pread(fd_, out, wanted, static_cast<off_t>(layout_.dataOffset + consumed_));
      if (got < 0) return std::nullopt;
      // A partial frame at the writer's edge is not counted; consumed_ advances by whole frames
      // only, so it is read again next time.
      const size_t frames = static_cast<size_t>(got) / frameBytes;
      if (frames > 0) {
        consumed_ += frames * frameBytes;
        return frames;
      }
      // Caught up with the writer: its header may have its final size by now.
      readHeader();
      // With the size now final, loop again: the cap either allows the remaining bytes or is 0 and
      // ends the read.
      if (finalSize()) continue;
      // Without a final size, a declared end or a stop ends the read as normal end of data.
      if (ended_ || stop_) return 0;
      if (!std::filesystem::exists(path_)) return std::nullopt;
      std::this_thread::sleep_for(kStreamPoll);
    }
  }
  int32_t perMille() const override {
    return finalSize() && layout_.dataBytes > 0 ? static_cast<int32_t>(consumed_ * 1000 / layout_.dataBytes) : 0;
  }

 private:
  bool finalSize() const { return layout_.dataBytes != 0 && layout_.dataBytes != 0xFFFFFFFFu; }
  bool readHeader() {
    std::array<uint8_t, 4096> head{};
    ssize_t got = ::pread(fd_, head.data(), head.size(), 0);
    if (got <= 0) return false;
    auto layout = common::parseWavLayout(std::span<const uint8_t>(head.data(), static_cast<size_t>(got)));
    // A failed parse keeps the previous layout.
    if (!layout) return false;
    layout_ = *layout;
    return true;
  }

  const std::atomic<bool>& stop_;
  const std::atomic<bool>& ended_;
  std::filesystem::path path_;
  int fd_ = -1;
  common::WavLayout layout_;
  uint64_t consumed_ = 0;
};

struct LameDeleter {
  void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

Lame makeLame(const FrameSource& source, int kbps, bool highQuality) {
  // Tries the requested bitrate, then 128 kbps if LAME rejects it; nullptr when both fail. No ID3
  // tag is written, so the file begins with the frame that run later rewrites at offset 0.
  for (int tryKbps : {kbps, kDefaultKbps}) {
    Lame lame(lame_init());
    if (!lame) return nullptr;
    lame_set_in_samplerate(lame.get(), source.rate);
    lame_set_num_channels(lame.get(), source.channels);
    lame_set_mode(lame.get(), source.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame.get(), tryKbps);
    lame_set_quality(lame.get(), highQuality ? kHighQuality : kFastQuality);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) >= 0) return lame;
  }
  return nullptr;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

void Encoder::start(const EncodeOrder& order) {
  stop();
  // The previous worker is joined before the flags are reset. The order is copied into the new
  // thread.
  stopRequested_ = false;
  streamEnded_ = false;
  error_ = kMp3encOk;
  progress_ = 0;
  worker_ = std::thread([this, order] { run(order); });
}

void Encoder::stop() {
  stopRequested_ = true;
  if (worker_.joinable()) worker_.join();
  // Progress is -1 after any stop, even when the encode had reached 1000, until start sets 0.
  progress_ = -1;
}

namespace {

// No file at the name, or a plain file its owner may write (a read-only file refuses writers).
bool replaceable(const std::filesystem::path& target) {
  std::error_code ec;
  const auto status = std::filesystem::status(target, ec);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  return platform::isRegularHostFile(target) &&
         (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

// Opens the source without ever opening a pipe or a device, whose reads may wait for ever.
std::unique_ptr<FrameSource> openSource(const EncodeOrder& order, const std::atomic<bool>& stop,
                                        const std::atomic<bool>& ended, int32_t& error) {
  // Preset, so a source that is not a regular file reports it as unreadable.
  error = kMp3encSourceUnreadable;
  if (!platform::isRegularHostFile(order.source)) return nullptr;
  if (order.stream) {
    auto growing = std::make_unique<GrowingSource>(stop, ended);
    error = growing->open(order.source);
    if (error == kMp3encOk) return growing;
  } else {
    auto file = std::make_unique<FileSource>();
    error = file->open(order.source);
    if (error == kMp3encOk) return file;
  }
  return nullptr;
}

}  // namespace

void Encoder::run(EncodeOrder order) {
  // A stop also ends through fail(kMp3encOk), leaving no error code but progress -1.
  const auto fail = [this](int32_t code) {
    error_ = code;
    progress_ = -1;
  };
  // Writing the target must never destroy the source, whatever name leads to it.
  if (platform::sameHostFile(order.source, order.target)) return fail(kMp3encTargetIsSource);
  if (!replaceable(order.target)) return fail(kMp3encTargetUnwritable);
  int32_t sourceError = kMp3encOk;
  std::unique_ptr<FrameSource> source = openSource(order, stopRequested_, streamEnded_, sourceError);
  if (!source) return stopRequested_ ? fail(kMp3encOk) : fail(sourceError);
  Lame lame = makeLame(*source, order.kbps, order.highQuality);
  if (!lame) return fail(kMp3encUnsupportedFormat);
  const platform::Replacement replacement = platform::replacementFor(order.target);
  std::unique_ptr<FILE, FileCloser> out(std::fopen(replacement.working.c_str(), "wb"));
  if (!out) return fail(kMp3encTargetUnwritable);

  int32_t failure = kMp3encOk;
  // Each worker thread reuses its own 1 MiB stdio buffer, which lives as long as the thread and so
  // outlives out.
  static thread_local std::vector<char> outBuffer(1 << 20);
  std::setvbuf(out.get(), outBuffer.data(), _IOFBF, outBuffer.size());
  std::vector<int16_t> pcm(kChunkFrames * 2);
  // Sized by LAME's worst case of 1.25 × frames + 7200 bytes: 8192 frames give 10240 + 7200 =
  // 17440.
  std::vector<unsigned char> mp3(kChunkFrames * 5 / 4 + 7200);
  bool stopped = false;
  for (;;) {
    // The stop flag is checked before each chunk, so a stop takes effect after at most one chunk
    // or one stream poll.
    if (stopRequested_) {
      stopped = true;
      break;
    }
    auto frames = source->read(pcm.data(), kChunkFrames);
    if (!frames) {
      failure = kMp3encSourceUnreadable;
      break;
    }
    if (*frames == 0) break;
    const int n = static_cast<int>(*frames);
    // For mono, the one channel is passed as both the left and the right buffer.
    int made = source->channels == 2
                   ? lame_encode_buffer_interleaved(lame.get(), pcm.data(), n, mp3.data(), int(mp3.size()))
                   : lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), n, mp3.data(), int(mp3.size()));
    // A negative count is an encoder error; a short fwrite is a write failure.
    if (made < 0 || std::fwrite(mp3.data(), 1, size_t(made), out.get()) != size_t(made)) {
      failure = made < 0 ? kMp3encUnsupportedFormat : kMp3encWriteFailed;
      break;
    }
    // Capped at 999, so 1000 appears only after commit.
    progress_ = std::min(999, source->perMille());
  }
  bool ok = failure == kMp3encOk && !stopped;
  if (ok) {
    int made = lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
    ok = made >= 0 && std::fwrite(mp3.data(), 1, size_t(made), out.get()) == size_t(made);
  }
  // LAME reserved the first frame for its header, which tells decoders the exact length.
  std::array<unsigned char, 2880> tag{};
  // The tag is fetched only when everything so far succeeded. A size larger than the buffer leaves
  // the first frame as it is.
  const size_t tagBytes = ok ? lame_get_lametag_frame(lame.get(), tag.data(), tag.size()) : 0;
  if (tagBytes > 0 && tagBytes <= tag.size()) {
    ok = std::fseek(out.get(), 0, SEEK_SET) == 0 && std::fwrite(tag.data(), 1, tagBytes, out.get()) == tagBytes;
  }
  // fclose flushes the large buffer, so its result counts as part of the write.
  const bool closed = std::fclose(out.release()) == 0;
  if (failure == kMp3encOk && !stopped && !(ok && closed)) failure = kMp3encWriteFailed;
  // On failure or stop the working file is discarded and the target is left untouched.
  if (failure != kMp3encOk || stopped) {
    replacement.discard();
    return fail(failure);
  }
  // A commit that cannot move the working file over the target reports the target as unwritable.
  if (!replacement.commit()) return fail(kMp3encTargetUnwritable);
  progress_ = 1000;
}

}  // namespace qmxmp3enc

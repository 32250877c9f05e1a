#pragma once
// WAV files: the canonical 44-byte header, a writer whose header always matches the data written so far,
// a reader of the layout of a file's first bytes (for sources that may still be growing), and readers of
// whole 16-bit or float files block by block or into memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_file.h"

namespace common {

inline constexpr int kCdRate = 44100;
inline constexpr int kCdChannels = 2;
inline constexpr size_t kWavHeaderBytes = 44;
inline constexpr size_t kCdFrameBytes = 4;  // one 16-bit stereo sample pair
inline constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFu - 36;  // what the RIFF size field can still count

inline constexpr int kWavPcm = 1;
inline constexpr int kWavFloat = 3;

std::array<uint8_t, kWavHeaderBytes> pcmWavHeader(uint32_t dataBytes, int rate = kCdRate,
                                                  int channels = kCdChannels, int bits = 16, int format = kWavPcm);

// Writes a 16-bit PCM or 32-bit float WAV file. Samples are collected and written in large blocks. By
// default, after every flush() the header's sizes describe exactly the data on disk, so a reader looking
// at any moment sees a valid file. A writer whose file others follow while it grows (a stream encoder)
// can instead leave the data size 0 until close(), which marks the file as finished. A write error is
// remembered and makes every later call do nothing.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or truncates) the file and writes an empty header.
  enum class Sizes { AfterEveryFlush, AtClose };
  enum class Samples { Pcm16, Float32 };
  bool open(const std::filesystem::path& file, int rate = kCdRate, int channels = kCdChannels,
            Sizes sizes = Sizes::AfterEveryFlush, Samples samples = Samples::Pcm16);
  // Samples of the file's own format.
  void append(std::span<const int16_t> interleaved);
  void appendBytes(std::span<const uint8_t> littleEndianPcm);
  // Stereo frames given as floats at full scale 1.0: written as they are to a float file; rounded and
  // clamped to a 16-bit one, a NaN as 0.
  void appendFloat(const float* left, const float* right, size_t frames);
  // Writes what is collected (and updates the header's sizes, unless they wait for close()).
  bool flush();
  // Flushes and closes; true when every write succeeded.
  bool close();

  bool isOpen() const { return file_.has_value(); }
  bool failed() const { return failed_; }
  uint64_t dataBytes() const { return written_ + pending_.size(); }

 private:
  bool writePending(bool updateSizes);
  std::array<uint8_t, kWavHeaderBytes> headerFor(uint32_t dataBytes) const;

  std::optional<platform::BinaryFile> file_;
  bool failed_ = false;
  int rate_ = kCdRate;
  int channels_ = kCdChannels;
  Samples samples_ = Samples::Pcm16;
  Sizes sizes_ = Sizes::AfterEveryFlush;
  uint64_t written_ = 0;
  std::vector<uint8_t> pending_;
};

// Where the samples of a WAV file are.
struct WavLayout {
  int format = 0;  // kWavPcm, kWavFloat, 0xFFFE extensible (readWavLayout gives its sub-format instead)
  int channels = 0;
  int rate = 0;
  int bits = 0;
  uint64_t dataOffset = 0;
  // parseWavLayout: as the header says, 0 or 0xFFFFFFFF while a writer has not finished;
  // readWavLayout: what the file really holds.
  uint32_t dataBytes = 0;

  bool floatSamples() const { return format == kWavFloat; }
  int bytesPerFrame() const { return channels * bits / 8; }
  uint64_t frames() const { return bytesPerFrame() > 0 ? dataBytes / static_cast<uint64_t>(bytesPerFrame()) : 0; }
};

// Parses a RIFF/WAVE header from the file's first bytes (at least up to the start of the data chunk).
// Empty when the bytes are not a WAV file or do not yet reach the data chunk.
std::optional<WavLayout> parseWavLayout(std::span<const uint8_t> head);

// The layout of a complete file of 16-bit PCM or 32-bit float samples, mono or stereo, or nothing with a
// reason in error. Sizes are cut to what the stream holds, so a truncated file keeps what it has.
std::optional<WavLayout> readWavLayout(std::istream& in, std::string& error);
// Frames of such a file's sample bytes as floats; mono goes to both channels.
void decodeFrames(const uint8_t* bytes, size_t frames, const WavLayout& layout, float* left, float* right);

struct StereoAudio {
  int sampleRate = kCdRate;
  bool floatSamples = false;  // the file's sample format
  std::vector<float> left;
  std::vector<float> right;
};

// Whole files in memory, for tests and tools.
std::optional<StereoAudio> parseWav(const uint8_t* data, size_t size, std::string& error);
std::optional<StereoAudio> readWav(const std::string& path, std::string& error);
bool writeWav(const std::string& path, const StereoAudio& audio, bool asFloat);

}  // namespace common

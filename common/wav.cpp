/*
 * WavWriter writes a header with zero sizes, gathers samples in a buffer that is written out past
 * 1 MiB, and puts the real sizes into the header either on every flush or only at close. Once a
 * write fails, failed_ stays set until the next open and every append does nothing. Reading works
 * the other way: readWavLayout walks a stream's chunks for format and data, readAll reads the data
 * in one go, and decodeFrames turns it into left and right floats. parseWav and readWav differ
 * only in the stream they hand to readAll.
 */
#include "common/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/little_endian.h"

namespace common {
namespace {

constexpr size_t kFlushBytes = 1 << 20;

// Flags are cleared first so that an earlier end of stream does not block the seek; the result is
// true only when every byte arrived.
bool readBytes(std::istream& in, uint64_t at, uint8_t* into, size_t count) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
  return in.gcount() == static_cast<std::streamsize>(count);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> pcmWavHeader(uint32_t dataBytes, int rate, int channels, int bits, int format) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  // For example, 2 channels of 16 bits give 4 bytes per frame, and at a rate of 44100 that gives a
  // byte rate of 176400.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size counts the 36 header bytes after it plus the data, held at the 32-bit maximum
  // rather than wrapping.
  writeLe32(&h[4], dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  writeLe32(&h[16], 16);
  writeLe16(&h[20], static_cast<uint16_t>(format));
  writeLe16(&h[22], static_cast<uint16_t>(channels));
  writeLe32(&h[24], static_cast<uint32_t>(rate));
  writeLe32(&h[28], static_cast<uint32_t>(rate) * blockAlign);
  writeLe16(&h[32], blockAlign);
  writeLe16(&h[34], static_cast<uint16_t>(bits));
  std::memcpy(&h[36], "data", 4);
  writeLe32(&h[40], dataBytes);
  return h;
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::filesystem::path& file, int rate, int channels, Sizes sizes, Samples samples) {
  // Closing first finishes any file still open, sizes included, before the state is reset for the
  // new one.
  close();
  failed_ = false;
  written_ = 0;
  pending_.clear();
  rate_ = rate;
  channels_ = channels;
  sizes_ = sizes;
  samples_ = samples;
  file_ = platform::BinaryFile::openHost(file, platform::BinaryFile::Mode::Create);
  if (!file_) {
    failed_ = true;
    return false;
  }
  pending_.reserve(kFlushBytes + 65536);
  // The header starts with sizes of zero, which writePending rewrites later; the data begins right
  // after it.
  auto header = headerFor(0);
  if (!file_->writeAt(0, header.data(), header.size())) failed_ = true;
  return !failed_;
}

void WavWriter::append(std::span<const int16_t> interleaved) {
  if (!file_ || failed_) return;
  const size_t start = pending_.size();
  pending_.resize(start + interleaved.size() * 2);
  uint8_t* out = pending_.data() + start;
  for (int16_t sample : interleaved) {
    writeLe16(out, static_cast<uint16_t>(sample));
    out += 2;
  }
  if (pending_.size() >= kFlushBytes) flush();
}

void WavWriter::appendBytes(std::span<const uint8_t> pcm) {
  if (!file_ || failed_) return;
  pending_.insert(pending_.end(), pcm.begin(), pcm.end());
  if (pending_.size() >= kFlushBytes) flush();
}

void WavWriter::appendFloat(const float* left, const float* right, size_t frames) {
  if (!file_ || failed_) return;
  // Each frame holds a left and a right sample: 8 bytes as floats, 4 as 16-bit integers.
  const size_t frameBytes = samples_ == Samples::Float32 ? 8 : 4;
  const size_t start = pending_.size();
  pending_.resize(start + frames * frameBytes);
  uint8_t* p = pending_.data() + start;
  for (size_t f = 0; f < frames; ++f) {
    if (samples_ == Samples::Float32) {
      uint32_t l, r;
      std::memcpy(&l, &left[f], 4);
      std::memcpy(&r, &right[f], 4);
      writeLe32(p, l);
      writeLe32(p + 4, r);
    } else {
      for (int ch = 0; ch < 2; ++ch) {
        const float v = ch == 0 ? left[f] : right[f];
        // NaN, the one value not equal to itself, becomes 0. Other values are clamped and scaled,
        // so 2.0 gives 32767 and -1.0 gives -32767.
        const float scaled = v == v ? std::nearbyint(std::clamp(v, -1.0f, 1.0f) * 32767.0f) : 0.0f;
        writeLe16(p + 2 * ch, static_cast<uint16_t>(static_cast<int16_t>(scaled)));
      }
    }
    p += frameBytes;
  }
  if (pending_.size() >= kFlushBytes) flush();
}

bool WavWriter::flush() { return writePending(sizes_ == Sizes::AfterEveryFlush); }

bool WavWriter::writePending(bool updateSizes) {
  if (!file_ || failed_) return false;
  if (!pending_.empty()) {
    if (!file_->writeAt(kWavHeaderBytes + written_, pending_.data(), pending_.size())) {
      failed_ = true;
      return false;
    }
    written_ += pending_.size();
    pending_.clear();
  }
  if (!updateSizes) return true;
  // A size beyond 32 bits is held at the maximum; only the two size fields, bytes 4..7 and 40..43,
  // are rewritten.
  const uint32_t size = written_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(written_);
  auto header = headerFor(size);
  if (!file_->writeAt(4, header.data() + 4, 4) || !file_->writeAt(40, header.data() + 40, 4)) failed_ = true;
  return !failed_;
}

bool WavWriter::close() {
  // With no file open, this reports the outcome of the last open or write, so after a failed open
  // close returns false.
  if (!file_) return !failed_;
  // Sizes are always written at close, whatever the mode; a failure shows through failed_.
  writePending(true);
  if (!file_->close()) failed_ = true;
  file_.reset();
  return !failed_;
}

std::array<uint8_t, kWavHeaderBytes> WavWriter::headerFor(uint32_t dataBytes) const {
  return samples_ == Samples::Float32 ? pcmWavHeader(dataBytes, rate_, channels_, 32, kWavFloat)
                                      : pcmWavHeader(dataBytes, rate_, channels_);
}

std::optional<WavLayout> parseWavLayout(std::span<const uint8_t> head) {
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  WavLayout layout;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= head.size()) {
    const uint8_t* chunk = head.data() + at;
    const uint32_t size = readLe32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below lie in the first 16 bytes of the chunk's data, which must fall
      // within head.
      if (size < 16 || at + 8 + 16 > head.size()) return std::nullopt;
      layout.format = readLe16(chunk + 8);
      layout.channels = readLe16(chunk + 10);
      layout.rate = static_cast<int>(readLe32(chunk + 12));
      layout.bits = readLe16(chunk + 22);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A data chunk before any format chunk makes the head unreadable; the declared data size is
      // returned without being checked against head.
      if (!haveFormat) return std::nullopt;
      layout.dataOffset = at + 8;
      layout.dataBytes = size;
      return layout;
    }
    // A chunk's size is padded to an even count; a size that runs past the bytes we have ends the search.
    const uint64_t next = uint64_t(at) + 8 + size + (size & 1);
    if (next > head.size()) return std::nullopt;
    at = static_cast<size_t>(next);
  }
  return std::nullopt;
}

std::optional<WavLayout> readWavLayout(std::istream& in, std::string& error) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
  uint8_t head[12];
  if (size < 12 || !readBytes(in, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return std::nullopt;
  }
  WavLayout layout;
  bool haveData = false;
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    uint8_t chunk[8];
    if (!readBytes(in, pos, chunk, 8)) break;
    const uint64_t length = readLe32(chunk + 4);
    // A declared length longer than the file holds is cut to what the file holds.
    const uint64_t available = std::min(length, size - pos - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
      uint8_t fmt[26] = {};
      if (!readBytes(in, pos + 8, fmt, std::min<uint64_t>(available, 26))) break;
      layout.format = readLe16(fmt);
      layout.channels = readLe16(fmt + 2);
      layout.rate = static_cast<int>(readLe32(fmt + 4));
      layout.bits = readLe16(fmt + 14);
      // For the extensible format, the real format code is the first two bytes of the sub-format
      // at offset 24.
      if (layout.format == 0xfffe && available >= 26) layout.format = readLe16(fmt + 24);  // extensible
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      haveData = true;
      layout.dataOffset = pos + 8;
      layout.dataBytes = static_cast<uint32_t>(available);
    }
    pos += 8 + available + (available & 1);
    // A cut chunk was the last one the file holds, so the walk ends here.
    if (available < length) break;
  }
  const bool pcm16 = layout.format == kWavPcm && layout.bits == 16;
  const bool float32 = layout.format == kWavFloat && layout.bits == 32;
  if (!pcm16 && !float32) {
    error = "only 16-bit PCM and 32-bit float WAV files are read";
    return std::nullopt;
  }
  if (layout.channels != 1 && layout.channels != 2) {
    error = "only mono and stereo WAV files are read";
    return std::nullopt;
  }
  if (!haveData) {
    error = "no data chunk";
    return std::nullopt;
  }
  in.clear();
  return layout;
}

void decodeFrames(const uint8_t* bytes, size_t frames, const WavLayout& layout, float* left, float* right) {
  const int sampleBytes = layout.bits / 8;
  const int frameBytes = layout.bytesPerFrame();
  // This is the offset of the right sample within a frame: 0 for mono, so both channels get the
  // same sample.
  const int second = (layout.channels - 1) * sampleBytes;
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* p = bytes + f * frameBytes;
    if (layout.floatSamples()) {
      const uint32_t l = readLe32(p), r = readLe32(p + second);
      std::memcpy(&left[f], &l, 4);
      std::memcpy(&right[f], &r, 4);
    } else {
      // Dividing by 32768 maps -32768..32767 onto -1 up to just below 1.
      left[f] = static_cast<int16_t>(readLe16(p)) / 32768.0f;
      right[f] = static_cast<int16_t>(readLe16(p + second)) / 32768.0f;
    }
  }
}

namespace {

std::optional<StereoAudio> readAll(std::istream& in, std::string& error) {
  std::optional<WavLayout> layout = readWavLayout(in, error);
  if (!layout) return std::nullopt;
  std::vector<uint8_t> bytes(layout->frames() * layout->bytesPerFrame());
  // All frames are read in one call, and a short read fails the whole file.
  if (!readBytes(in, layout->dataOffset, bytes.data(), bytes.size())) {
    error = "cannot read the samples";
    return std::nullopt;
  }
  StereoAudio audio;
  audio.sampleRate = layout->rate;
  audio.floatSamples = layout->floatSamples();
  audio.left.resize(layout->frames());
  audio.right.resize(layout->frames());
  decodeFrames(bytes.data(), layout->frames(), *layout, audio.left.data(), audio.right.data());
  return audio;
}

}  // namespace

std::optional<StereoAudio> parseWav(const uint8_t* data, size_t size, std::string& error) {
  // A null pointer reads as empty input, which then fails as not a RIFF WAVE file.
  std::istringstream in(data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string());
  return readAll(in, error);
}

std::optional<StereoAudio> readWav(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  return readAll(in, error);
}

bool writeWav(const std::string& path, const StereoAudio& audio, bool asFloat) {
  const size_t frames = std::min(audio.left.size(), audio.right.size());
  // Audio longer than the data size limit is refused before any file is created.
  if (frames * (asFloat ? 8 : 4) > kWavMaxDataBytes) return false;
  WavWriter writer;
  // The result of open is not checked here: after a failed open the appends do nothing and close
  // returns false.
  writer.open(path, audio.sampleRate, 2, WavWriter::Sizes::AtClose,
              asFloat ? WavWriter::Samples::Float32 : WavWriter::Samples::Pcm16);
  writer.appendFloat(audio.left.data(), audio.right.data(), frames);
  return writer.close();
}

}  // namespace common

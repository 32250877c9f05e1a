#pragma once
// What the benchmarks share: a scratch folder, a music-like test signal written with our own WAV
// writer, wall-clock timing of a peer program and of our own code, and the printed comparison.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "common/wav.h"

namespace bench {

// A path in single quotes, for a shell command line. Built by appending: g++ 12 warns of a false
// overlap in "'" + text + "'" in optimised builds.
inline std::string quoted(const std::filesystem::path& path) {
  std::string text = "'";
  text += path.string();
  text += "'";
  return text;
}

inline std::filesystem::path scratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wavedesk-bench-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

// Minutes of the test signal: 10, the length of a long album track; BENCH_MINUTES sets fewer for a quick look.
inline int benchMinutes() {
  const char* text = std::getenv("BENCH_MINUTES");
  return text != nullptr ? std::max(1, std::atoi(text)) : 10;
}

// Chords that change every half second over a little noise: enough spectrum that an encoder does real work.
inline bool writeMusicLikeWav(const std::filesystem::path& file, int minutes) {
  common::WavWriter writer;
  if (!writer.open(file)) return false;
  const size_t frames = size_t(minutes) * 60 * 44100;
  std::vector<int16_t> block;
  uint32_t noise = 1;
  for (size_t start = 0; start < frames; start += 22050) {
    const int chord = int(start / 22050 % 7);
    block.clear();
    for (size_t i = start; i < std::min(frames, start + 22050); ++i) {
      const double t = double(i) / 44100;
      double left = 0, right = 0;
      for (int n = 0; n < 3; ++n) {
        const double hz = 110.0 * std::pow(2.0, (chord * 2 + n * 4) / 12.0);
        left += 0.2 * std::sin(2 * std::numbers::pi * hz * t);
        right += 0.2 * std::sin(2 * std::numbers::pi * hz * 1.5 * t);
      }
      noise = noise * 1664525u + 1013904223u;
      const double hiss = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.05;
      block.push_back(int16_t(std::lrint((left + hiss) * 32767)));
      block.push_back(int16_t(std::lrint((right - hiss) * 32767)));
    }
    writer.append(block);
  }
  return writer.close();
}

inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` timings, the usual way to take out the noise of other work on the machine.
inline double bestOf(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, secondsOf(work));
  return best;
}

// Ends the benchmark: a figure for work that failed, or was never compared, would mislead.
[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
  std::exit(1);
}
inline void require(bool ok, const std::string& why) {
  if (!ok) fail(why);
}

inline bool peerInstalled(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}
// Every peer is installed by `make deps`: one that is missing is a failure, not a reason to pass quietly.
inline void requirePeers(std::initializer_list<const char*> programs) {
  for (const char* program : programs)
    require(peerInstalled(program), std::string(program) + " is missing (make deps installs it)");
}

inline double runPeer(int runs, const std::string& command) {
  bool ok = true;
  double seconds = bestOf(runs, [&] { ok = std::system(command.c_str()) == 0 && ok; });
  require(ok, "peer command failed: " + command);
  return seconds;
}

// The size of a WAV file's data chunk; 0 when the file is missing or not a WAV file.
inline uint64_t wavDataBytes(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return 0;
  unsigned char header[12];
  uint64_t found = 0;
  if (std::fread(header, 1, 12, f) == 12 && std::equal(header, header + 4, "RIFF") && std::equal(header + 8, header + 12, "WAVE")) {
    unsigned char chunk[8];
    while (std::fread(chunk, 1, 8, f) == 8) {
      const uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | uint32_t(chunk[7]) << 24;
      if (std::equal(chunk, chunk + 4, "data")) {
        found = size;
        break;
      }
      if (std::fseek(f, long(size) + (size & 1), SEEK_CUR) != 0) break;
    }
  }
  std::fclose(f);
  return found;
}

inline uint64_t fileBytes(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// A PDF written to its end: its header, some content and the end-of-file mark in its last bytes.
inline bool pdfLooksWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 1000 && text.starts_with("%PDF") && text.find("%%EOF", text.size() - 64) != std::string::npos;
}

// Two encodings of the same audio at the same constant bit rate: sizes within 2 %.
inline void requireSimilarSize(const std::filesystem::path& ours, const std::filesystem::path& theirs, const std::string& what) {
  const double a = double(fileBytes(ours)), b = double(fileBytes(theirs));
  require(a > 0 && b > 0 && std::abs(a - b) <= 0.02 * b,
          what + ": " + std::to_string(uint64_t(a)) + " bytes against the peer's " + std::to_string(uint64_t(b)));
}

// Speed ratio: ours against the peer's, above 1 when we are faster.
inline void report(const char* what, double ours, const char* peer, double theirs, double required) {
  const double ratio = theirs / ours;
  std::printf("%-44s ours %7.3f s   %-14s %7.3f s   speed ratio %.2f (required %.2f) %s\n", what, ours, peer, theirs,
              ratio, required, ratio >= required ? "ok" : "BELOW");
}

}  // namespace bench

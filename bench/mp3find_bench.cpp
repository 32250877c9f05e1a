// MP3Suchen over 10,000 cached files, in files per second, and the word match alone over search windows,
// against grep searching the same windows for the same word.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#include "sv_MP3Find/sv_MP3Find.h"
#include "sv_MP3Find/word_match.h"

namespace fs = std::filesystem;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Bytes that look like the start of an MP3: an ID3v2 header with texts, then frame data.
std::string mp3Like(size_t bytes, unsigned seed) {
  std::string out = "ID3\x03\x00\x00\x00\x00\x10\x00TIT2\x00\x00\x00\x10\x00\x00\x00Some Title Here";
  while (out.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    out += static_cast<char>(seed >> 16);
  }
  out.resize(bytes);
  return out;
}

double matchSpeed(const std::string& window, const char* word, int repeats) {
  size_t found = 0;
  double start = now();
  for (int i = 0; i < repeats; ++i) found += mp3find::wordOccurs(window, word) ? 1 : 0;
  double seconds = now() - start;
  if (found != 0) std::abort();  // the words are absent: every window is scanned whole
  return static_cast<double>(window.size()) * repeats / seconds / 1e9;
}

}  // namespace

int main() {
  const fs::path folder = bench::scratchFolder();
  if (folder.empty()) return 1;
  ::setenv("WAVEDESK_PREFIX", (folder / "prefix").c_str(), 1);
  constexpr int kFiles = 10000;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back((folder / ("track" + std::to_string(i) + ".mp3")).string());
    std::ofstream(paths.back(), std::ios::binary) << mp3Like(20000, static_cast<unsigned>(i));
  }
  int hits = 0;
  // Warms the cache.
  for (const auto& path : paths) hits += MP3Suchen(path.c_str(), "zqxjv") == mp3find::kWordFound;
  double start = now();
  for (const auto& path : paths) hits += MP3Suchen(path.c_str(), "zqxjv") == mp3find::kWordFound;
  double seconds = now() - start;
  std::printf("MP3Suchen over %d cached files: %.0f files/s (%d matches)\n", kFiles, kFiles / seconds, hits);

  bench::require(hits == 0, "MP3Suchen found a word that is in none of the files");

  // The word match against a peer doing the same search: grep, ignoring ASCII case, over the same
  // windows laid one after the other in a file (read from the page cache after its first run).
  bench::requirePeers({"grep"});
  constexpr int kWindows = 20000;
  std::string all;
  for (int i = 0; i < kWindows; ++i) all += mp3Like(6096, 1000u + static_cast<unsigned>(i));
  const fs::path windows = folder / "windows.bin";
  std::ofstream(windows, std::ios::binary) << all;
  int found = 0;
  const double ours = bench::bestOf(5, [&] {
    found = 0;
    for (size_t at = 0; at < all.size(); at += 6096) found += mp3find::wordOccurs(std::string_view(all).substr(at, 6096), "zqxjv");
  });
  bench::require(found == 0, "the word match found a word that is in none of the windows");
  // grep answers 1 when nothing matched, what both searches must find.
  const double theirs = bench::runPeer(5, "LC_ALL=C grep -q -a -F -i zqxjv '" + windows.string() + "'; test $? -eq 1");
  std::printf("word match over %d windows of 6096 bytes: %.2f GB/s\n", kWindows, all.size() / ours / 1e9);
  bench::report("word match, 6096-byte windows", ours, "grep -F -i", theirs, 1.0);

  // The worst case has no peer: first and last letter fit at every start, the word fails only in its middle.
  std::string sameLetter(6096, 'a');
  std::string middleMiss = std::string(32, 'a') + "b" + std::string(31, 'a');
  const double worst = matchSpeed(sameLetter, middleMiss.c_str(), 5000);
  std::printf("word match, worst case (a window of one letter, a 64-letter word differing in its middle): %.2f GB/s\n", worst);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}

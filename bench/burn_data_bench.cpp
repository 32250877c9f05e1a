// Data discs and disc copies from the job's order to the written image, through jobctl and the worker.
// A data disc of 1000 files, 500 MB in all, against xorriso making the image of the same tree with Joliet
// and Rock Ridge; a copy of a 60-minute audio disc image against cp of its BIN and CUE.
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "platform/paths.h"
#include "platform/windows.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 500 * 1000 * 1000 / kFiles;
constexpr int kDiscMinutes = 60;
constexpr int kDiscTracks = 12;

fs::path scratch;
std::string bin;

using bench::quoted;

// Fast to make: one block of pseudo-random bytes, each file starting at its own place in it.
std::string patternBlock(size_t bytes) {
  std::string block(bytes, '\0');
  uint32_t state = 0x2545F491u;
  for (char& b : block) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<char>(state >> 11);
  }
  return block;
}

bool writeTree(const fs::path& root, const fs::path& list) {
  const std::string block = patternBlock(2 * kFileBytes);
  std::string text;
  for (int i = 0; i < kFiles; ++i) {
    // Built by appending, for the same reason as quoted().
    std::string folder = "d";
    folder += std::to_string(i % 20);
    std::string name = "file";
    name += std::to_string(i);
    name += ".dat";
    fs::path file = root / folder / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    if (!out.write(block.data() + (i * 4099) % kFileBytes, kFileBytes)) return false;
    text += platform::windowsPath(file) + "\r\n\\" + folder + "\r\n";
  }
  return static_cast<bool>(std::ofstream(list, std::ios::binary) << text);
}

bool writeDisc(const fs::path& cue, const fs::path& binFile) {
  const int64_t sectors = int64_t(kDiscMinutes) * 60 * 75;
  const std::string block = patternBlock(2352 * 750);
  std::ofstream out(binFile, std::ios::binary);
  for (int64_t at = 0; at < sectors; at += 750)
    if (!out.write(block.data(), static_cast<std::streamsize>(2352 * std::min<int64_t>(750, sectors - at)))) return false;
  std::string sheet = "TITLE \"Bench\"\r\nFILE \"" + binFile.filename().string() + "\" BINARY\r\n";
  for (int t = 0; t < kDiscTracks; ++t) {
    const int64_t start = sectors / kDiscTracks * t;
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n    INDEX 01 %02lld:%02lld:%02lld\r\n", t + 1,
                  static_cast<long long>(start / 75 / 60), static_cast<long long>(start / 75 % 60),
                  static_cast<long long>(start % 75));
    sheet += line;
  }
  return static_cast<bool>(std::ofstream(cue, std::ios::binary) << sheet);
}

// Every exit, failed or not, ends the worker and leaves no test data behind.
struct Cleanup {
  ~Cleanup() {
    if (!bin.empty()) std::system((bin + "/jobctl end > /dev/null 2>&1").c_str());
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
  }
};

bool run(const std::string& command) { return std::system((command + " > /dev/null").c_str()) == 0; }

uint64_t sizeOf(const fs::path& file) {
  std::error_code ec;
  const uint64_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

}  // namespace

int main() {
  scratch = bench::scratchFolder();
  if (scratch.empty()) return 1;
  bin = fs::canonical("/proc/self/exe").parent_path().parent_path().string() + "/bin";
  const fs::path prefix = scratch / "prefix", writer = scratch / "writer";
  fs::create_directories(prefix / "discs");
  std::ofstream(prefix / "wavedesk.ini") << "[writer]\nfolder = " << writer.string()
                                          << "\n[drives]\ne = discs/bench.cue, cdrom\n";
  ::setenv("WAVEDESK_PREFIX", prefix.c_str(), 1);
  platform::usePrefix(prefix);
  Cleanup cleanup;
  platform::TopLevelWindow host("window 0", "Sonvia Wavedesk");
  bool ok = true;

  // The data disc.
  const fs::path tree = scratch / "tree", list = scratch / "iso.lst";
  if (!writeTree(tree, list)) return std::printf("cannot write the test tree\n"), 1;
  constexpr int kRuns = 2;
  auto burnIso = [&](const char* options) {
    fs::remove_all(writer);
    ok = run(bin + "/jobctl burniso " + quoted(list) + " --title Bench " + options) && ok;
    ok = sizeOf(writer / "disc001.iso") >= uint64_t(kFiles) * kFileBytes && ok;
  };
  burnIso("--onfly");  // starts the worker; not timed
  const double onTheFly = bench::bestOf(kRuns, [&] { burnIso("--onfly"); });
  const double withImage = bench::bestOf(kRuns, [&] { burnIso(""); });
  fs::remove_all(writer);
  const double xorriso =
      bench::runPeer(kRuns, "xorriso -as mkisofs -quiet -J -R -o " + quoted(scratch / "peer.iso") + " " + quoted(tree));
  fs::remove(scratch / "peer.iso");
  fs::remove_all(tree);
  if (!ok) return std::printf("the data disc job failed\n"), 1;
  std::printf("%d files, %zu MB in all\n", kFiles, kFiles * kFileBytes / 1000000);
  bench::report("data disc on the fly, against xorriso", onTheFly, "xorriso", xorriso, 1 / 1.3);
  bench::report("data disc with an image first, against xorriso", withImage, "xorriso", xorriso, 1 / 1.3);

  // The disc copy.
  const fs::path cue = prefix / "discs" / "bench.cue", binFile = prefix / "discs" / "bench.bin";
  if (!writeDisc(cue, binFile)) return std::printf("cannot write the source disc\n"), 1;
  const double copy = bench::bestOf(kRuns, [&] {
    fs::remove_all(writer);
    ok = run(bin + "/jobctl cdcopy") && ok;
    ok = sizeOf(writer / "disc001.bin") == sizeOf(binFile) && ok;
  });
  fs::remove_all(writer);
  fs::create_directories(scratch / "copies");
  const double cp = bench::runPeer(kRuns, "cp " + quoted(cue) + " " + quoted(binFile) + " " + quoted(scratch / "copies"));
  if (!ok) return std::printf("the copy job failed\n"), 1;
  bench::report("copy of a 60-minute disc, against cp", copy, "cp", cp, 1 / 1.5);

  return 0;
}

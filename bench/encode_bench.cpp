// Encoding a long WAV into MP3 through the encoder library as its caller binds it (polling its progress),
// against `lame` with the same bit rate and quality on the same file.
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/bench_support.h"
#include "platform/library.h"

int main() {
  bench::requirePeers({"lame"});
  // The library is bound from the suite's program folder, next to this benchmark's folder.
  const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  ::setenv("WAVEDESK_PROGRAM_DIR", bin.c_str(), 1);
  platform::BoundLibrary encoder("qmxmp3enc.dll");
  bench::require(encoder.available(), "encode: qmxmp3enc.so not found in the program folder");
  const auto folder = bench::scratchFolder();
  const int minutes = bench::benchMinutes();
  const auto wav = folder / "music.wav";
  bench::require(bench::writeMusicLikeWav(wav, minutes), "encode: the test file could not be made");
  const int runs = 2;
  std::printf("encode: %d-minute WAV at 128 kbit/s\n", minutes);
  struct Setting {
    int quality;
    const char* lameOption;
  } settings[] = {{0, "-f"}, {1, "-h"}};
  for (const Setting& s : settings) {
    const double theirs = bench::runPeer(
        runs, std::string("lame --silent -b 128 ") + s.lameOption + " '" + wav.string() + "' '" + (folder / "peer.mp3").string() + "'");
    int32_t progress = 0;
    bool finished = true;
    const double ours = bench::bestOf(runs, [&] {
      encoder.call<int32_t(int32_t)>("mp3encSetQuality", s.quality);
      encoder.call<int32_t(const char*, const char*, int32_t)>("mp3encStartFile", wav.c_str(),
                                                               (folder / "ours.mp3").c_str(), 128);
      for (;;) {
        progress = encoder.call<int32_t()>("mp3encGetProgress");
        if (progress < 0 || progress >= 1000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      finished = finished && progress == 1000;
      encoder.call<int32_t()>("mp3encStop");
    });
    bench::require(finished, "encode: the encoder reported " + std::to_string(progress) + " instead of finishing");
    bench::requireSimilarSize(folder / "ours.mp3", folder / "peer.mp3", "encode: our MP3");
    const std::string what = std::string("encode WAV -> MP3, quality ") + std::to_string(s.quality) + " (lame " + s.lameOption + ")";
    bench::report(what.c_str(), ours, "lame", theirs, 0.95);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// Decoding a long MP3 into a 44100 Hz stereo WAV: the conversion stepped to its end as its caller steps
// it, against `mpg123 -w` on the same file.
#include <cstdio>

#include "bench/bench_support.h"
#include "outside/qmx_kom/conversion.h"

int main() {
  bench::requirePeers({"mpg123", "lame"});
  const auto folder = bench::scratchFolder();
  const int minutes = bench::benchMinutes();
  const auto wav = folder / "music.wav";
  const auto mp3 = folder / "music.mp3";
  // A music-like WAV is made first, then lame encodes it at 128 kbit/s into the MP3 that both
  // decoders read.
  bench::require(bench::writeMusicLikeWav(wav, minutes) &&
                     std::system(("lame --silent -b 128 '" + wav.string() + "' '" + mp3.string() + "'").c_str()) == 0,
                 "decode: the test file could not be made");
  const int runs = 3;
  const double theirs = bench::runPeer(runs, "mpg123 -q -w '" + (folder / "peer.wav").string() + "' '" + mp3.string() + "'");
  int steps = 0;
  bool converted = true;
  const double ours = bench::bestOf(runs, [&] {
    qmxkom::Conversion conversion(mp3, folder / "ours.wav");
    steps = 0;
    int32_t progress = 0;
    while (conversion.isOpen() && (progress = conversion.step()) < 1000) ++steps;
    // A run counts only if the conversion is still open, reached 1000 and reports kConvertOk. The
    // result is ANDed across the runs.
    converted = converted && conversion.isOpen() && progress == 1000 && conversion.error() == qmxkom::kConvertOk;
    conversion.close();
  });
  bench::require(converted, "decode: the conversion did not finish without error");
  const uint64_t bytes = bench::wavDataBytes(folder / "ours.wav");
  // The sample bytes must be non-zero and equal mpg123's exactly.
  bench::require(bytes > 0 && bytes == bench::wavDataBytes(folder / "peer.wav"),
                 "decode: " + std::to_string(bytes) + " bytes of samples, mpg123 gives " +
                     std::to_string(bench::wavDataBytes(folder / "peer.wav")));
  std::printf("decode: %d-minute MP3, 128 kbit/s, %d steps of the conversion\n", minutes, steps);
  bench::report("decode MP3 -> WAV (conversion)", ours, "mpg123 -w", theirs, 0.9);
  std::filesystem::remove_all(folder);
  return 0;
}

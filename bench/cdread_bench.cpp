// Reading a track of a CUE/BIN image into a WAV file, with and without full checking, against cd-paranoia
// reading the same image with the same checking.
#include <atomic>
#include <cstdio>

#include "bench/bench_support.h"
#include "outside/cdrom/cdrom.h"
#include "tests/support/cd_image.h"

int main() {
  bench::requirePeers({"cd-paranoia"});
  const auto folder = bench::scratchFolder();
  const int minutes = bench::benchMinutes();
  // CD audio runs at 75 sectors a second, so for example 10 minutes gives 10 * 60 * 75 = 45000
  // sectors in the measured track.
  const size_t sectors = size_t(minutes) * 60 * 75;
  // The image has two tracks: the measured one, then a one-second track of 75 sectors. Only track
  // 1 is read, by us and by cd-paranoia.
  auto image = testsupport::writeCdImage(folder, "disc", {{.sectors = sectors}, {.sectors = 75}});
  const int runs = 3;
  std::printf("cd read: track 1 of a CUE/BIN image, %d minutes\n", minutes);
  struct Setting {
    cdrom::Checking checking;
    const char* peerOption;
    const char* what;
  } settings[] = {{cdrom::Checking::Full, "", "read track, full checking (copy mode 2)"},
                  {cdrom::Checking::Plain, "-Z ", "read track, no checking (copy mode 1)"}};
  for (const Setting& s : settings) {
    // The peer option carries its own trailing space. The empty option of the full setting leaves
    // cd-paranoia's default checking. Its messages on stderr are discarded.
    const double theirs = bench::runPeer(runs, std::string("cd-paranoia -q ") + s.peerOption + "-d '" + image.cue.string() +
                                                   "' -w 1 '" + (folder / "peer.wav").string() + "' 2>/dev/null");
    std::atomic<bool> stop{false};
    bool complete = true;
    // complete is ANDed across the runs, so a single run that does not end Complete fails the
    // check. stop is never set, so no read is cancelled.
    const double ours = bench::bestOf(runs, [&] {
      complete = cdrom::readTrack(image.cue, 1, folder / "ours.wav", s.checking, stop, nullptr).result ==
                     cdrom::ReadOutcome::Complete && complete;
    });
    bench::require(complete, "cd read: our read did not complete");
    const uint64_t bytes = bench::wavDataBytes(folder / "ours.wav");
    // Each sector holds 2352 bytes of samples: 45000 sectors give 105,840,000 bytes. Ours must
    // match that exactly and match cd-paranoia's output too.
    bench::require(bytes == sectors * 2352 && bytes == bench::wavDataBytes(folder / "peer.wav"),
                   "cd read: " + std::to_string(bytes) + " bytes of samples, cd-paranoia gives " +
                       std::to_string(bench::wavDataBytes(folder / "peer.wav")) + ", the track holds " +
                       std::to_string(sectors * 2352));
    bench::report(s.what, ours, "cd-paranoia", theirs, 0.9);
  }
  // The scratch folder is removed only after both settings have been measured.
  std::filesystem::remove_all(folder);
  return 0;
}

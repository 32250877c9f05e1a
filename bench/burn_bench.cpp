// An audio disc from the job's order to the written image, through jobctl and the worker at full speed:
// ten tracks, 45 minutes, a 3-second crossfade between every two. Against cp of the same sources (the
// floor: every byte read and written once), sox making the same crossfades, and, for MP3 sources, mpg123
// decoding them plus our WAV case. Then the worker's main thread while the engine writes: the
// monitor only polls, so it should stay under 1 % of a core.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/windows.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTracks = 10;
constexpr int kFadeMs = 3000;

fs::path scratch;
std::string bin;

using bench::quoted;

// " 'path'", to add to a command line.
std::string argument(const fs::path& path) {
  std::string text = " ";
  text += quoted(path);
  return text;
}

bool writeTrack(const fs::path& file, double seconds, int seed) {
  common::WavWriter writer;
  if (!writer.open(file)) return false;
  const size_t frames = static_cast<size_t>(seconds * 44100);
  std::vector<int16_t> block;
  for (size_t start = 0; start < frames; start += 44100) {
    block.clear();
    for (size_t i = start; i < std::min(frames, start + 44100); ++i) {
      const double t = double(i) / 44100;
      const double hz = 110.0 * (1 + (seed + i / 22050) % 7);
      block.push_back(int16_t(std::lrint(9000 * std::sin(2 * std::numbers::pi * hz * t))));
      block.push_back(int16_t(std::lrint(9000 * std::sin(2 * std::numbers::pi * hz * 1.5 * t))));
    }
    writer.append(block);
  }
  return writer.close();
}

// The audio list of the sources: a crossfade (kind 3, written plus 1) into every next track.
fs::path writeList(const std::string& name, const std::vector<fs::path>& sources) {
  std::string text;
  for (size_t i = 0; i < sources.size(); ++i) {
    const bool last = i + 1 == sources.size();
    text += platform::windowsPath(sources[i]) + "\r\nTrack " + std::to_string(i + 1) + "\r\n4\r\n" +
            (last ? "0" : std::to_string(kFadeMs)) + "\r\n500\r\n";
  }
  fs::path list = scratch / name;
  std::ofstream(list, std::ios::binary) << text;
  return list;
}

// One burn through jobctl; false when the job failed or left no disc of the expected size.
bool burn(const fs::path& list, uint64_t minBytes, const std::string& speed = "255") {
  const std::string command = bin + "/jobctl burnaudio " + quoted(list) + " --speed " + speed + " > /dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::error_code ec;
  const uint64_t size = fs::file_size(scratch / "writer" / "disc001.bin", ec);
  return !ec && fs::exists(scratch / "writer" / "disc001.cue") && size >= minBytes;
}

int workerPid() {
  FILE* out = ::popen((bin + "/jobctl status").c_str(), "r");
  if (out == nullptr) return 0;
  char line[256];
  int pid = 0;
  while (std::fgets(line, sizeof line, out) != nullptr)
    if (std::sscanf(line, "ProcessID: %d", &pid) == 1) break;
  ::pclose(out);
  return pid;
}

// CPU ticks (user + system) of the thread.
long threadTicks(int pid, int tid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

int main() {
  scratch = bench::scratchFolder();
  if (scratch.empty()) return 1;
  bin = fs::canonical("/proc/self/exe").parent_path().parent_path().string() + "/bin";
  const fs::path prefix = scratch / "prefix";
  fs::create_directories(prefix);
  std::ofstream(prefix / "wavedesk.ini") << "[writer]\nfolder = " << (scratch / "writer").string() << "\n";
  ::setenv("WAVEDESK_PREFIX", prefix.c_str(), 1);
  platform::usePrefix(prefix);
  // The host's window, shown for the whole run, keeps the worker alive between the jobs.
  platform::TopLevelWindow host("window 0", "Sonvia Wavedesk");

  const double trackSeconds = bench::benchMinutes() * 27.0;  // 10: ten tracks of 4.5 minutes
  std::vector<fs::path> wavs, mp3s;
  for (int i = 0; i < kTracks; ++i) {
    std::string stem = "t";
    stem += std::to_string(i + 1);
    wavs.push_back(scratch / (stem + ".wav"));
    mp3s.push_back(scratch / (stem + ".mp3"));
    if (!writeTrack(wavs.back(), trackSeconds, i)) return 1;
  }
  std::string encodeAll = "printf '%s\\n'";
  for (const fs::path& wav : wavs) encodeAll += argument(wav);
  encodeAll += " | xargs -P 2 -I{} sh -c 'lame --quiet -b 192 \"$1\" \"${1%.wav}.mp3\"' _ {}";
  if (std::system(encodeAll.c_str()) != 0) return 1;
  const fs::path wavList = writeList("wav.lst", wavs), mp3List = writeList("mp3.lst", mp3s);
  const double discSeconds = kTracks * trackSeconds - (kTracks - 1) * kFadeMs / 1000.0;
  const uint64_t discBytes = static_cast<uint64_t>(discSeconds * 176400 * 0.99);
  std::printf("%d tracks of %.0f s, %d ms crossfades: a disc of %.1f minutes\n", kTracks, trackSeconds, kFadeMs,
              discSeconds / 60);

  constexpr int kRuns = 3;
  // The previous run's disc is removed before each timed run, outside the timing.
  auto timedBurns = [&](const fs::path& list, bool& ok) {
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
      fs::remove_all(scratch / "writer");
      best = std::min(best, bench::secondsOf([&] { ok = burn(list, discBytes) && ok; }));
    }
    return best;
  };
  bool ok = burn(wavList, discBytes);  // starts the worker; not timed
  double oursWav = timedBurns(wavList, ok);
  double oursMp3 = timedBurns(mp3List, ok);
  if (!ok) return std::printf("the burn job failed\n"), 1;

  fs::create_directories(scratch / "copies");
  std::string cp = "cp";
  for (const fs::path& wav : wavs) cp += argument(wav);
  cp += argument(scratch / "copies") + "/";
  const double cpSeconds = bench::runPeer(kRuns, cp);

  std::string sox = "sox";
  for (const fs::path& wav : wavs) sox += argument(wav);
  sox += argument(scratch / "sox.wav") + " splice -q";
  const double excess = kFadeMs / 2000.0;
  for (int k = 1; k < kTracks; ++k) {
    char splice[64];
    std::snprintf(splice, sizeof splice, " %.3f,%.3f", k * trackSeconds - (k - 1) * 2 * excess, excess);
    sox += splice;
  }
  const double soxSeconds = bench::runPeer(kRuns, sox);

  std::string mpg123 = "true";
  for (const fs::path& mp3 : mp3s) mpg123 += " && mpg123 -q -w " + quoted(scratch / "decoded.wav") + argument(mp3);
  const double mpg123Seconds = bench::runPeer(kRuns, mpg123);

  bench::report("WAV sources to image, against cp", oursWav, "cp", cpSeconds, 1 / 2.5);
  bench::report("WAV sources to image, against sox splice", oursWav, "sox splice", soxSeconds, 1.0);
  bench::report("MP3 sources to image, against mpg123 -w + WAV", oursMp3, "mpg123+ours", mpg123Seconds + oursWav,
                1 / 1.2);

  // The monitor while the engine writes one plain track for about ten seconds (no preparation to speak of).
  const fs::path quiet = scratch / "quiet.lst";
  std::ofstream(quiet, std::ios::binary) << platform::windowsPath(wavs[0]) << "\r\nA\r\n1\r\n0\r\n0\r\n";
  const int speed = std::max(1, static_cast<int>(trackSeconds / 10));
  fs::remove_all(scratch / "writer");
  bool quietOk = false;
  std::thread job([&] { quietOk = burn(quiet, static_cast<uint64_t>(trackSeconds * 176400 * 0.99), std::to_string(speed)); });
  platform::sleepMs(2000);
  const int pid = workerPid();
  const long before = threadTicks(pid, pid);
  const double window = 5.0;
  platform::sleepMs(static_cast<int64_t>(window * 1000));
  const long after = threadTicks(pid, pid);
  job.join();
  const double cpu = 100.0 * double(after - before) / double(::sysconf(_SC_CLK_TCK)) / window;
  std::printf("worker main thread while the engine writes at %dx: %.2f %% of a core over %.1f s (required under 1 %%) %s\n",
              speed, cpu, window, cpu < 1.0 ? "ok" : "ABOVE");
  std::system((bin + "/jobctl end > /dev/null").c_str());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return quietOk && pid > 0 && before >= 0 ? 0 : 1;
}

// The effect chain against sox on a two-minute stereo file: fxrender and sox each render the file with
// comparable work, best of five runs, and the ratio says how many times faster we are. Then each stage
// alone, run in this process through the shipped library, in samples per second, and the cost of a block
// with every stage off.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/wav.h"

namespace fs = std::filesystem;

namespace {

// A figure for work that failed would mislead: the benchmark ends instead.
void require(bool ok, const std::string& why) {
  if (ok) return;
  std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
  std::exit(1);
}

constexpr int kSeconds = 120;
// 44100 frames a second for 120 seconds gives 5,292,000 frames.
constexpr int kFrames = 44100 * kSeconds;

// RUSAGE_CHILDREN counts children that have been waited for. std::system waits, so each finished
// command's user and system time is included here.
double childCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time (user and system) of the command, best of five: steadier than wall time on a machine
// that is busy with other work.
double bestOf5(const std::string& command) {
  // The counts only grow, so the difference before and after a run isolates that run. Starting at
  // 1e9 lets the first run always replace it.
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double before = childCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    best = std::min(best, childCpuSeconds() - before);
  }
  return best;
}

// Music-like material: a few tones with a slow beat over pink-ish noise.
common::StereoAudio makeInput() {
  common::StereoAudio audio;
  audio.left.resize(kFrames);
  audio.right.resize(kFrames);
  // The fixed seed gives the same input on every run of the benchmark.
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  float pinkL = 0, pinkR = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 44100.0;
    // beat swings between 0 and 1 twice a second, pulsing the low tone.
    const double beat = 0.5 + 0.5 * std::sin(2 * M_PI * 2 * t);
    // This is a one-pole low-pass of white noise (keep 0.97, add 0.03), which tilts the noise
    // toward low frequencies.
    pinkL = 0.97f * pinkL + 0.03f * noise(random);
    pinkR = 0.97f * pinkR + 0.03f * noise(random);
    audio.left[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) * beat + 0.1 * std::sin(2 * M_PI * 3300 * t) + pinkL);
    audio.right[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 330 * t) * beat + 0.1 * std::sin(2 * M_PI * 5100 * t) + pinkR);
  }
  return audio;
}

std::string equaliserParameters() {
  // Id 10 is set to 1, as in the equaliser entry of the stages table. Ids 1300 to 1309 then take
  // the ten gains in order.
  std::string p = "-p 10=1";
  const char* gains[] = {"0.8", "0.3", "0.7", "0.4", "0.6", "0.2", "0.9", "0.35", "0.65", "0.75"};
  for (int i = 0; i < 10; ++i) p += " -p " + std::to_string(1300 + i) + "=" + gains[i];
  return p;
}

std::string soxEqualisers() {
  // These are sox's ten equalizer bands, each 4q wide, with the gains given in dB.
  const int hz[] = {60, 80, 160, 320, 640, 1100, 2200, 4500, 9000, 12000};
  const char* db[] = {"7", "-7", "7", "-3", "3", "-11", "14", "-5", "5", "6"};
  std::string s;
  for (int i = 0; i < 10; ++i) s += " equalizer " + std::to_string(hz[i]) + " 4q " + db[i];
  return s;
}

// These are entry points looked up with dlsym in main. init takes the block size, set takes an id
// and a pointer to its value, convert takes the two channels and a count.
struct Library {
  int (*init)(int);
  int (*set)(int, double*);
  int (*convert)(float*, float*, int);
  int (*close)();
};

// Samples per second of one channel pair through the chain with these parameters.
double samplesPerSecond(const Library& fx, const std::vector<std::pair<int, double>>& parameters,
                        const common::StereoAudio& input) {
  constexpr int kBlock = 1024;
  require(fx.init(kBlock) == 0, "the chain did not start");
  // value is a copy taken from the pair, so its address can be passed to set.
  for (auto [id, value] : parameters) require(fx.set(id, &value) == 0, "parameter " + std::to_string(id) + " refused");
  // The channels are copied because convert works in place. This way each stage starts from the
  // same input.
  std::vector<float> left(input.left), right(input.right);
  // Process CPU time leaves out time spent waiting while the machine is busy elsewhere.
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  };
  const double start = cpu();
  bool whole = true;
  // Only whole blocks are processed: 5,292,000 / 1024 gives 5167 blocks (5,291,008 frames). The
  // last 992 frames are left as input.
  for (int at = 0; at + kBlock <= kFrames; at += kBlock)
    whole = fx.convert(left.data() + at, right.data() + at, kBlock * 4) == kBlock * 4 && whole;
  const double elapsed = cpu() - start;
  require(whole, "a block was not processed whole");
  // Every sample must be finite and below 1 in magnitude.
  for (int i = 0; i < kFrames; ++i)
    require(std::isfinite(left[i]) && std::isfinite(right[i]) && std::abs(left[i]) < 1 && std::abs(right[i]) < 1,
            "the chain's output left the clipper's range");
  fx.close();
  // The rate uses the frames actually processed, 5167 * 1024 = 5,291,008, divided by the CPU
  // seconds.
  return (kFrames / kBlock) * kBlock / elapsed;
}

}  // namespace

int main() {
  if (std::system("command -v sox > /dev/null") != 0) {
    std::printf("sox is not installed (make deps installs it)\n");
    return 1;
  }
  // The process id in the folder name keeps benchmarks running at the same time apart.
  const fs::path work = fs::temp_directory_path() / ("fx-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string in = (work / "in.wav").string(), out = (work / "out.wav").string();
  const common::StereoAudio input = makeInput();
  require(common::writeWav(in, input, false), "the input could not be written");
  // WAVEDESK_PREFIX is set for the fxrender command only. The WAVEDESK_BIN_DIR macro joins the
  // string literals around it.
  const std::string ours = "WAVEDESK_PREFIX=" + (work / "prefix").string() + " " WAVEDESK_BIN_DIR "/fxrender --quiet ";
  const std::string sox = "sox -q " + in + " " + out;

  std::printf("two-minute stereo file, 16-bit, best of 5 runs each (processor time, file in and out included)\n");
  std::printf("%-34s %9s %9s %14s\n", "work", "ours (s)", "sox (s)", "ours/sox speed");
  struct Comparison {
    const char* what;
    std::string ourArguments;
    std::string soxEffects;
    // target is the smallest sox/ours time ratio that counts as met.
    double target;
  } comparisons[] = {
      {"equaliser, 10 bands changed", equaliserParameters(), soxEqualisers(), 2.0},
      {"room reverb, preset 0", "-p 20=1", " reverb", 1.0},
      {"all eight stages", equaliserParameters() +
                               " -p 20=1 -p 30=1 -p 1500=300 -p 40=1 -p 50=1 -p 1800=300 -p 1801=400 -p 60=1"
                               " -p 1900=300 -p 1901=200 -p 1902=400 -p 70=1 -p 2000=600 -p 2001=200 -p 80=1"
                               " -p 1700=500 -p 1701=300 -p 1702=200 -p 1703=500",
       soxEqualisers() + " reverb echo 0.8 0.9 100 0.3 lowpass 3000 overdrive", 1.5},
  };
  bool allMet = true;
  for (const Comparison& c : comparisons) {
    // Both outputs hold the whole file: the renders were real.
    const auto rendered = [&](const char* who) {
      std::string error;
      auto audio = common::readWav(out, error);
      require(audio && audio->left.size() >= size_t(kFrames), std::string(c.what) + ": " + who + "'s output is short " + error);
      fs::remove(out);
    };
    // All five runs write the same out.wav, so the check afterwards sees the last run's output.
    const double ourTime = bestOf5(ours + c.ourArguments + " " + in + " " + out);
    rendered("fxrender");
    const double soxTime = bestOf5(sox + c.soxEffects);
    rendered("sox");
    // A ratio above 1 means fxrender used less processor time than sox.
    const double ratio = soxTime / ourTime;
    allMet = allMet && ratio >= c.target;
    std::printf("%-34s %9.3f %9.3f %8.2f (target %.1f)\n", c.what, ourTime, soxTime, ratio, c.target);
  }

  // Each stage alone, through the library in this process; its tables are read from the program folder.
  fs::current_path(WAVEDESK_BIN_DIR);
  void* handle = ::dlopen(WAVEDESK_BIN_DIR "/sv_f_02.so", RTLD_NOW);
  // dlerror is read only when dlopen failed.
  require(handle != nullptr, std::string("cannot load the library: ") + (handle == nullptr ? ::dlerror() : ""));
  Library fx{reinterpret_cast<int (*)(int)>(::dlsym(handle, "Init")),
             reinterpret_cast<int (*)(int, double*)>(::dlsym(handle, "SSetParameter")),
             reinterpret_cast<int (*)(float*, float*, int)>(::dlsym(handle, "Konvert")),
             reinterpret_cast<int (*)()>(::dlsym(handle, "Close"))};
  // A symbol dlsym cannot find comes back as a null pointer.
  require(fx.init && fx.set && fx.convert && fx.close, "the library lacks an export");
  const struct {
    const char* name;
    std::vector<std::pair<int, double>> parameters;
  } stages[] = {
      {"every stage off (soft clipper)", {}},
      {"comb delay", {{50, 1}, {1800, 300}, {1801, 400}}},
      {"tone shaper", {{70, 1}, {2000, 600}, {2001, 200}}},
      {"filter sweep", {{40, 1}}},
      {"echo", {{60, 1}, {1900, 300}, {1901, 200}, {1902, 400}}},
      {"resonant filter", {{80, 1}, {1700, 500}, {1701, 300}, {1702, 200}, {1703, 500}}},
      {"room reverb, preset 0", {{20, 1}}},
      {"equaliser, 10 bands", {{10, 1}, {1300, 0.8}, {1301, 0.3}, {1302, 0.7}, {1303, 0.4}, {1304, 0.6},
                               {1305, 0.2}, {1306, 0.9}, {1307, 0.35}, {1308, 0.65}, {1309, 0.75}}},
      {"stereo widener", {{30, 1}, {1500, 300}}},
  };
  std::printf("\neach stage alone in blocks of 1024 (soft clipper included), stereo samples per second:\n");
  double offRate = 0;
  for (const auto& stage : stages) {
    const double rate = samplesPerSecond(fx, stage.parameters, input);
    // The first stage has every stage off, so offRate holds the plain clipper's rate.
    if (offRate == 0) offRate = rate;
    std::printf("  %-32s %8.1f M/s  (%.0fx real time)\n", stage.name, rate / 1e6, rate / 44100.0);
  }
  // For example, at 100 M/s a block costs 1024 / 1e8 s = 10.24 us.
  std::printf("  a 1024-sample block with every stage off costs %.2f us\n", 1024.0 / offRate * 1e6);
  fs::remove_all(work);
  std::printf("\n%s\n", allMet ? "all targets met" : "SOME TARGETS MISSED");
  // The exit status stays 0 when targets are missed. Only a require failure exits with 1.
  return 0;
}

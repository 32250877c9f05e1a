// The CD audio library over the prefix's CD devices. One read at a time: the track is read into a
// partial file beside the target, which takes the target's name only once the whole track is in it.

#include "outside/qmxmp3cdlib/qmxmp3cdlib.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "common/text.h"
#include "outside/cdrom/cdrom.h"
#include "platform/paths.h"

namespace {

// Codes reported negated through progress: -1 when there is no CD device, -4 when the target has
// no usable name or the finished read cannot be renamed to it.
constexpr int32_t kNoDevice = 1;
constexpr int32_t kNoTarget = 4;

class CdLibrary {
 public:
  ~CdLibrary() { stop(); }

  bool start(const std::string& target, const std::string& track, int32_t number) {
    // Stopping first joins any earlier reader and removes its partial file, so at most one reader
    // thread exists.
    stop();
    progress_ = 0;
    std::filesystem::path file = platform::hostPath(target);
    std::optional<cdrom::Device> device = deviceFor(track);
    // The device is checked before the target, so with no device an empty target still reports -1.
    if (!device) return fail(kNoDevice);
    if (file.empty() || !file.has_filename()) return fail(kNoTarget);
    partial_ = file;
    partial_ += ".partial";
    stop_ = false;
    // The thread gets its own copies of both paths, so stop() clearing partial_ cannot change
    // them. Progress is capped at 999 until the rename succeeds.
    reader_ = std::thread([this, source = device->source, number, file, partial = partial_] {
      cdrom::ReadOutcome outcome = cdrom::readTrack(source, number, partial, cdrom::Checking::Plain, stop_,
                                                    [this](int32_t perMille) { progress_ = std::min(perMille, 999); });
      std::error_code ec;
      if (outcome.result == cdrom::ReadOutcome::Complete) {
        std::filesystem::rename(partial, file, ec);
        if (!ec) {
          progress_ = 1000;
          return;
        }
        outcome.code = kNoTarget;
      }
      // A failed or stopped read removes its partial file. A stopped read keeps its last progress;
      // a failure stores minus its code, and a code of 0 or below becomes -1.
      std::filesystem::remove(partial, ec);
      if (outcome.result != cdrom::ReadOutcome::Stopped) progress_ = -std::max(outcome.code, 1);
    });
    return true;
  }

  int32_t progress() const { return progress_; }

  // Sets the flag the reader polls and waits for the thread. It then removes the partial file;
  // after a successful rename, that name no longer exists and the error is ignored.
  void stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (!partial_.empty()) {
      std::error_code ec;
      std::filesystem::remove(partial_, ec);
      partial_.clear();
    }
  }

 private:
  bool fail(int32_t code) {
    progress_ = -code;
    return false;
  }

  // The CD device of the drive the track path names, else the first one.
  static std::optional<cdrom::Device> deviceFor(const std::string& track) {
    // The drive letter is lower-cased before it is compared with each device's letter; with no
    // letter or no match, the first device is used.
    std::vector<cdrom::Device> devices = cdrom::devices(*platform::machine());
    if (devices.empty()) return std::nullopt;
    if (platform::hasDriveLetter(track)) {
      const char letter = common::toLowerAnsi(track[0]);
      for (const cdrom::Device& device : devices)
        if (device.letter == letter) return device;
    }
    return devices.front();
  }

  std::atomic<bool> stop_{false};
  std::atomic<int32_t> progress_{0};
  std::thread reader_;
  std::filesystem::path partial_;
};

// Serializes start and stop. Progress reads an atomic without it.
std::mutex libraryMutex;
CdLibrary& library() {
  // Built at the first call; its destructor stops any running reader.
  static CdLibrary theLibrary;
  return theLibrary;
}

}  // namespace

#define CD_EXPORT extern "C" __attribute__((visibility("default")))

CD_EXPORT int32_t mp3cdLoadLibrary() { return 1; }

CD_EXPORT int32_t mp3cdSaveTrackAsWave(const char* target, const char* track, int32_t number) {
  try {
    std::lock_guard lock(libraryMutex);
    // Null paths become empty strings, which start then rejects. Any exception, such as a failed
    // thread start, gives 0.
    return library().start(target != nullptr ? target : "", track != nullptr ? track : "", number) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

CD_EXPORT int32_t mp3cdGetProgress() { return library().progress(); }

CD_EXPORT int32_t mp3cdStop() {
  try {
    std::lock_guard lock(libraryMutex);
    library().stop();
  } catch (...) {
  }
  return 0;
}

CD_EXPORT int32_t mp3cdFinish() { return mp3cdStop(); }

#pragma once
// The image writer: a CD writer without hardware. Discs land as image files in the writer folder of the
// prefix (section [writer] of wavedesk.ini): an audio disc or a disc copy as discNNN.cue with its
// discNNN.bin, which CD tools and our own CD layer read like a disc in a drive, a data disc as
// discNNN.iso. Blank discs are counted in the file "blanks" of
// that folder (decimal text, read afresh at every call; no file means an endless supply).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ini.h"
#include "outside/bwdll/engine.h"
#include "outside/bwdll/iso_image.h"
#include "outside/cdrom/raw_disc.h"

namespace bwdll {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kFramesPerSecond = 75;
inline constexpr int kDataSectorBytes = 2048;
inline constexpr int64_t kAudioBytesPerSecond = 176400;  // what "1x" writes

struct WriterConfig {
  std::filesystem::path folder;
  std::string device;  // a drive written through libburn ("/dev/sr0", or "stdio:FILE" for a file as disc)
  int capacityMinutes = 80;  // 74 or 80
  int drives = 1;            // 1 or 2
  int32_t capacityFrames() const { return capacityMinutes * 60 * kFramesPerSecond; }
};

// The writer of the configuration; empty when the prefix has no [writer] section or names neither a
// folder nor a device.
std::optional<WriterConfig> readWriterConfig(const common::IniFile& ini, const std::filesystem::path& prefix);

// Blank discs in the folder: empty for an endless supply, else their number (an unreadable count is 0).
std::optional<int64_t> blanksIn(const std::filesystem::path& folder);

// Milliseconds from the start of a pass at which `bytes` may have been written at this speed; 0 at full
// speed (255, or any speed below 1).
int64_t pacedMilliseconds(uint64_t bytes, int speed);

// One track of an audio disc: where its samples lie in its WAV file.
struct AudioTrack {
  std::filesystem::path file;
  std::string title;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;
  int64_t sectors() const { return static_cast<int64_t>((dataBytes + kSectorBytes - 1) / kSectorBytes); }
};

// The CUE sheet of an audio disc whose tracks lie one after the other in binName.
std::string cueSheet(const std::string& binName, const std::vector<AudioTrack>& tracks, bool cdText,
                     const std::string& discTitle);

class ImageWriter : public Engine {
 public:
  // Reads the configuration of the current prefix at every call.
  ImageWriter() = default;
  ~ImageWriter() override;

  bool writerReady() override;
  int32_t diskStatus() override;
  int32_t freeFrames() override;
  int64_t freeBytes() override;

  bool recordAudio(const AudioJob& job) override;
  // Without on the fly the first pass makes the image "image.iso" in the working folder and needs no
  // blank; each further pass writes it to a disc. On the fly every pass writes a disc from the tree.
  bool recordIsoFirst(const IsoJob& job) override;
  bool recordIsoNext() override;
  // The read pass copies the source disc (the prefix's first CD device) into "copy.bin" and "copy.cue"
  // of the working folder; each further pass writes that copy as a disc. A source that is an image
  // holding its tracks as raw sectors in one file is not copied twice: the read pass notes the file
  // as it is, and each write pass copies the tracks straight from it, failing if the file has changed.
  bool copyFirst(const std::string& workFolder, bool simulation, int speed) override;
  bool copyNext() override;

  Message message() override { return message_.load(); }
  bool writingTracks() override { return writingTracks_.load(); }
  int32_t progress() override { return progress_.load(); }
  void stop() override;

  int deviceCount() override;
  // With a single drive the source disc of a copy comes out; the next read pass closes the tray again.
  void eject(int) override { ++ejections_; }
  int ejections() const { return ejections_.load(); }

  // Where a pass's bytes go: the disc's file, or nowhere in a simulation (sources are still read).
  class Sink : public IsoImageStream::Output {
   public:
    explicit Sink(int output);
    std::vector<uint8_t>& scratch() { return block_; }
    bool put(const uint8_t* data, size_t bytes) override;
    bool zeros(size_t bytes);
    // Bytes of a file at an offset, inside the kernel where the file systems allow; false when the file
    // ends early or cannot be read.
    bool copyFrom(int fd, uint64_t offset, size_t bytes) override;

   private:
    int output_;
    bool kernelCopy_;
    std::vector<uint8_t> block_;
  };
  // Puts the next bytes of a pass, at most `bytes`, into the sink: how many, 0 at the end, below 0 on
  // failure.
  using Producer = std::function<int64_t(Sink& sink, size_t bytes)>;

 protected:
  // A track as a drive is told of it before its bytes come.
  struct TrackShape {
    uint64_t bytes = 0;
    bool audio = true;
    std::string title;
  };
  struct Pass {
    Producer produce;
    std::vector<TrackShape> shape;  // the disc's tracks, in the order the bytes come
    bool cdText = false;
    std::string discTitle;
    uint64_t total = 0;  // bytes the pass writes
    bool simulation = false;
    int speed = kFullSpeed;
    bool reportsTracks = true;      // a read pass writes no tracks
    std::filesystem::path partial;  // the main file while it is written
    std::filesystem::path target;
    std::filesystem::path sheetFile;  // written last, when the pass has one
    std::string sheet;
    // A file of ours that holds exactly the disc's bytes: the disc may be given them as a second name.
    std::filesystem::path sameAs;
  };
  struct DataDisc {
    IsoJob job;
    std::filesystem::path staging;
    std::filesystem::path image;  // empty on the fly
    // The image as the first disc took it: every further disc is copied from the same bytes.
    std::optional<platform::FileIdentity> imageIdentity;
    // On the fly, the tree's files as the first disc took them: every further disc takes the same.
    std::map<std::string, platform::FileIdentity> snapshot;
  };
  struct DiscCopy {
    std::filesystem::path bin;
    cdrom::RawLayout layout;
    bool simulation = false;
    int speed = kFullSpeed;
    // A source image that holds the disc as it is written: write passes copy from it, while it stays
    // the file the read pass saw, and the read pass copies nothing.
    std::optional<cdrom::RawImageFile> image;
    platform::FileIdentity imageIdentity;
  };

  std::optional<WriterConfig> config();
  // Ends a pass: its message, its progress, and that nothing runs any more.
  void finishPass(bool written, bool stopped);
  // The tracks of a burn list, when every one is a 44100 Hz 16-bit stereo PCM WAV with samples.
  std::optional<std::vector<AudioTrack>> readTracks(const AudioJob& job);
  // Reserves the lowest free disc number by creating the partial file of its main file; the disc's name.
  std::optional<std::string> reserveDisc(const std::filesystem::path& folder, const std::string& extension, Pass& pass);
  void takeBlank(const std::filesystem::path& folder);
  // Checks that nothing runs, then starts a pass that writes a disc on a blank (reserved and taken here).
  virtual bool startDiscPass(Pass pass, const std::string& extension,
                             const std::function<std::string(const std::string& discName)>& sheetFor = {});
  bool isoDiscPass();
  void launch(Pass pass);
  void joinPass();
  virtual void run(Pass pass);
  bool writeAll(const Pass& pass, int output);
  bool shareFile(const Pass& pass);
  bool waitUntil(std::chrono::steady_clock::time_point deadline);

  std::optional<DataDisc> dataDisc_;
  std::optional<DiscCopy> discCopy_;
  std::atomic<int> ejections_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<Message> message_{kNothingNew};
  std::atomic<bool> writingTracks_{false};
  std::atomic<int32_t> progress_{0};
};

}  // namespace bwdll

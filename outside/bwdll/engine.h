#pragma once
// The burning engine behind the exports of bwdll.so. The exports talk to one Engine; what stands behind
// it decides where discs go: the image writer puts them as image files into a folder of the prefix, and a
// real drive can stand beside it without the callers noticing.

#include <cstdint>
#include <memory>
#include <string>

namespace bwdll {

enum Message : uint8_t { kNothingNew = 0, kPassFinished = 1, kEngineFailed = 2 };
inline constexpr int32_t kDiscWritable = 2;
inline constexpr int32_t kNoDisc = 0;
inline constexpr int kFullSpeed = 255;

struct AudioJob {
  std::string listFile;
  bool simulation = false;
  int speed = kFullSpeed;
  bool cdText = false;
  std::string title;
};

struct IsoJob {
  std::string workFolder;
  std::string stagingFolder;
  bool onTheFly = false;
  bool simulation = false;
  int speed = kFullSpeed;
  std::string title;
};

class Engine {
 public:
  virtual ~Engine() = default;

  virtual bool writerReady() = 0;
  virtual int32_t diskStatus() = 0;
  virtual int32_t freeFrames() = 0;
  virtual int64_t freeBytes() = 0;

  // Each start answers true when the pass has begun in the background.
  virtual bool recordAudio(const AudioJob& job) = 0;
  virtual bool recordIsoFirst(const IsoJob& job) = 0;
  virtual bool recordIsoNext() = 0;
  virtual bool copyFirst(const std::string& workFolder, bool simulation, int speed) = 0;
  virtual bool copyNext() = 0;

  virtual Message message() = 0;
  virtual bool writingTracks() = 0;
  virtual int32_t progress() = 0;
  virtual void stop() = 0;

  virtual int deviceCount() = 0;
  virtual void eject(int drive) = 0;
};

// The engine the prefix's configuration describes.
std::unique_ptr<Engine> makeEngine();

}  // namespace bwdll

// The plain C exports of bwdll.so over the engine. No exception leaves them.
#include "outside/bwdll/bwdll.h"

#include <mutex>

#include "outside/bwdll/engine.h"

namespace {

// Serialises every export, so no two engine calls overlap.
std::mutex engineMutex;

// Built at the first export call from the prefix's configuration and kept for the life of the
// process.
bwdll::Engine& engine() {
  static std::unique_ptr<bwdll::Engine> theEngine = bwdll::makeEngine();
  return *theEngine;
}

// The lock is taken before the engine is first built, so its construction is serialised too; any
// exception from building or from the call returns the fallback.
template <typename Result, typename Work>
Result guarded(Result fallback, Work work) {
  try {
    std::lock_guard lock(engineMutex);
    return work(engine());
  } catch (...) {
    return fallback;
  }
}

// Any non-zero flag is on, so -1 and 1 both count.
bool on(int16_t flag) { return flag != 0; }
std::string text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

#define BW_EXPORT extern "C" __attribute__((visibility("default")))

BW_EXPORT int16_t vb_CDWriterReady() {
  return guarded<int16_t>(0, [](bwdll::Engine& e) { return static_cast<int16_t>(e.writerReady() ? 1 : 0); });
}

BW_EXPORT int32_t vb_DiskStatusCDWriter() {
  return guarded<int32_t>(bwdll::kNoDisc, [](bwdll::Engine& e) { return e.diskStatus(); });
}

BW_EXPORT int32_t vb_GetFreeSpaceFrames() {
  return guarded<int32_t>(0, [](bwdll::Engine& e) { return e.freeFrames(); });
}

BW_EXPORT int32_t vb_GetFreeSpaceBytes() {
  return guarded<int32_t>(0, [](bwdll::Engine& e) {
    // Larger capacities are clamped to the largest int32.
    return static_cast<int32_t>(std::min<int64_t>(e.freeBytes(), INT32_MAX));
  });
}

BW_EXPORT int16_t vb_RecordAudio(const char* listFile, int16_t simulation, int16_t speed, int16_t cdText,
                                 const char* title) {
  return guarded<int16_t>(0, [&](bwdll::Engine& e) {
    // The speed passes on unchanged; the engine treats 0 and 255 as full speed.
    bwdll::AudioJob job{text(listFile), on(simulation), speed, on(cdText), text(title)};
    return static_cast<int16_t>(e.recordAudio(job) ? 1 : 0);
  });
}

BW_EXPORT int16_t vb_RecordISO_First(const char* workFolder, const char* stagingFolder, int16_t onTheFly,
                                     int16_t simulation, int16_t speed, const char* title) {
  return guarded<int16_t>(0, [&](bwdll::Engine& e) {
    bwdll::IsoJob job{text(workFolder), text(stagingFolder), on(onTheFly), on(simulation), speed, text(title)};
    return static_cast<int16_t>(e.recordIsoFirst(job) ? 1 : 0);
  });
}

BW_EXPORT int16_t vb_RecordISO_Next() {
  return guarded<int16_t>(0, [](bwdll::Engine& e) { return static_cast<int16_t>(e.recordIsoNext() ? 1 : 0); });
}

BW_EXPORT int16_t vb_Copy_First(const char* workFolder, int16_t simulation, int16_t speed) {
  return guarded<int16_t>(0, [&](bwdll::Engine& e) {
    return static_cast<int16_t>(e.copyFirst(text(workFolder), on(simulation), speed) ? 1 : 0);
  });
}

BW_EXPORT int16_t vb_Copy_Next() {
  return guarded<int16_t>(0, [](bwdll::Engine& e) { return static_cast<int16_t>(e.copyNext() ? 1 : 0); });
}

BW_EXPORT uint8_t vb_GetMessage() {
  // kNothingNew when the call fails, the same value as the engine's own nothing-new answer.
  return guarded<uint8_t>(bwdll::kNothingNew, [](bwdll::Engine& e) { return static_cast<uint8_t>(e.message()); });
}

BW_EXPORT uint8_t bw_Callback_GetTracktype() {
  return guarded<uint8_t>(0, [](bwdll::Engine& e) { return static_cast<uint8_t>(e.writingTracks() ? 1 : 0); });
}

BW_EXPORT int16_t vb_GetProgress() {
  return guarded<int16_t>(0, [](bwdll::Engine& e) { return static_cast<int16_t>(e.progress()); });
}

BW_EXPORT void vb_Stop() {
  // Stop joins the pass thread while this lock is held, so other exports wait until the pass has
  // ended.
  guarded<int>(0, [](bwdll::Engine& e) {
    e.stop();
    return 0;
  });
}

BW_EXPORT uint8_t bw_Device_GetCount() {
  return guarded<uint8_t>(0, [](bwdll::Engine& e) { return static_cast<uint8_t>(e.deviceCount()); });
}

// Drives are numbered from 0 as the engine counts them.
BW_EXPORT uint8_t bw_Device_GetDrive(uint8_t* index) { return index != nullptr ? *index : 0; }

BW_EXPORT void bw_Device_EjectDisk(uint8_t* drive) {
  guarded<int>(0, [&](bwdll::Engine& e) {
    // A null pointer ejects drive 0.
    e.eject(drive != nullptr ? *drive : 0);
    return 0;
  });
}

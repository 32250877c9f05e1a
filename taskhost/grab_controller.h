#pragma once
// The grab controller with its form QmxCD, which holds the audio CD reader control: starts the reading
// of one track into a WAV file and follows it through the control's events.

#include <cstdint>
#include <string>

#include "outside/acd/binding.h"

namespace taskhost {

class Worker;
class Modules;

// The form QmxCD with its control Grab, called by dispatch id.
class CdReaderForm {
 public:
  explicit CdReaderForm(Modules& modules) : modules_(modules) {}

  bool load() { return control_.create(&CdReaderForm::onEvent, this); }
  void unload() { control_.destroy(); }
  // Values not answered (no control) read as 0.
  int32_t invoke(int32_t dispatchId, int32_t number = 0, const std::string& text = {}) {
    return control_.invoke(dispatchId, number, text);
  }

 private:
  static void onEvent(void* context, int32_t event, int32_t value, const char* text);

  Modules& modules_;
  acd::ReaderControl control_;
};

class GrabController {
 public:
  GrabController(Worker& worker, Modules& modules) : worker_(worker), modules_(modules), form_(modules) {}

  // The messages of the reader's events, routed here by the module router.
  void GrabControl(const std::string& command, const std::string& value, const std::string& file,
                   const std::string& number, const std::string& extra);
  // Makes the reader ready.
  void init();
  // Starts reading the track into the target, checking the reading when quality is 1.
  void start(const std::string& target, int32_t track, int32_t quality);
  void CloseGrab();
  void LoadCdForm();
  void unloadForm();

  int32_t grabProgress() const { return grabProgress_; }
  const std::string& grabTarget() const { return grabTarget_; }
  // Whether the last start began a reading, and whether the last reading ended in a failure.
  bool readingStarted() const { return readingStarted_; }
  bool failed() const { return failed_; }
  // The error code of the reader's last failure event (0 when none came since the start).
  int32_t failureCode() const { return failureCode_; }
  void noteFailure(int32_t code) { failureCode_ = code; }
  int cdFormState() const { return cdFormState_; }

 private:
  int32_t chooseDevice(int32_t track);

  Worker& worker_;
  Modules& modules_;
  CdReaderForm form_;
  std::string grabTarget_;
  int32_t grabProgress_ = 0;
  int cdFormState_ = 0;
  bool readingStarted_ = false;
  bool failed_ = false;
  int32_t failureCode_ = 0;
};

}  // namespace taskhost

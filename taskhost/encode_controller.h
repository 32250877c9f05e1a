#pragma once
// The encode controller with its form QmxEncode, which holds the MP3 encoder library: starts an encode
// and notices its end.

#include <cstdint>
#include <string>

#include "outside/qmxmp3enc/binding.h"

namespace taskhost {

class Worker;
class Modules;

class EncoderForm {
 public:
  explicit EncoderForm(Modules& modules) : modules_(modules) {}

  int32_t GetProgress();
  // Why the last encode failed, as the library tells (0: it did not fail, or the library cannot tell).
  int32_t GetError() { return encoder_.GetError(); }
  // quality 1 is the encoder's high-quality setting, 0 its fast one.
  void StartFile(const std::string& source, const std::string& target, int32_t rate, int32_t quality);
  void StartStream(const std::string& source, const std::string& target, int32_t rate, int32_t quality);
  void StopFile();
  void StopStream() { encoder_.StopStream(); }

 private:
  void prepare(int32_t quality);

  Modules& modules_;
  qmxmp3enc::Encoder encoder_;
  int32_t lastProgress_ = 0;
};

class EncodeController {
 public:
  EncodeController(Worker& worker, Modules& modules) : worker_(worker), form_(modules) {}

  // The messages routed here by the module router ("start" and "stream" take the rate in bit/s and the
  // quality as the extra value).
  void EncodeControl(const std::string& command, const std::string& source, const std::string& target,
                     const std::string& rate, const std::string& extra);
  // Starts encoding source into target at kbits kbit/s; a source still being written is followed when
  // stream is set.
  void start(const std::string& source, const std::string& target, int32_t kbits, int32_t quality,
             bool stream = false);
  void CloseEncode();
  void LoadEncodeForm();
  void unloadForm() { encodeFormState_ = 0; }

  EncoderForm& form() { return form_; }
  int32_t encodeProgress() const { return encodeProgress_; }
  const std::string& encodeTarget() const { return encodeTarget_; }
  // The job error code of a start that refused its files (0 when it did not refuse them).
  int32_t refusal() const { return refusal_; }

 private:
  Worker& worker_;
  EncoderForm form_;
  std::string encodeTarget_;
  int32_t encodeProgress_ = 0;
  int encodeFormState_ = 0;
  int32_t refusal_ = 0;
};

}  // namespace taskhost

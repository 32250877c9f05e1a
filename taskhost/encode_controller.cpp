#include "taskhost/encode_controller.h"

#include "common/basic.h"
#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "taskhost/job_steps.h"
#include "taskhost/modules.h"
#include "taskhost/worker.h"

namespace taskhost {
namespace {

constexpr int kSourceWaits = 21;

}  // namespace

void EncoderForm::prepare(int32_t quality) {
  lastProgress_ = 0;
  encoder_.LoadEncoder();
  encoder_.SetQuality(quality == 0 ? 0 : 1);
}

int32_t EncoderForm::GetProgress() {
  int32_t progress = encoder_.GetProgress();  // no library: -1, nothing to do
  if (progress < 0) progress = 1000;
  if (lastProgress_ != 1000 && progress == 1000) modules_.ModuleCommand("encode", "fertig");
  lastProgress_ = progress;
  return progress;
}

void EncoderForm::StartFile(const std::string& source, const std::string& target, int32_t rate, int32_t quality) {
  prepare(quality);
  encoder_.StartFile(source, target, rate);
}

void EncoderForm::StartStream(const std::string& source, const std::string& target, int32_t rate, int32_t quality) {
  prepare(quality);
  encoder_.StartStream(source, target, rate);
}

void EncoderForm::StopFile() {
  encoder_.StopStream();
  encoder_.Stop();
  encoder_.UnloadEncoder();
}

void EncodeController::EncodeControl(const std::string& command, const std::string& source, const std::string& target,
                                     const std::string& rate, const std::string& extra) {
  if (common::equalsNoCase(command, "init")) {
    LoadEncodeForm();
  } else if (common::equalsNoCase(command, "start") || common::equalsNoCase(command, "stream")) {
    const int32_t kbits = common::roundToInt32(common::leadingNumber(rate) / 1000).value_or(0);
    start(source, target, kbits, common::leadingInt32(extra), common::equalsNoCase(command, "stream"));
  } else if (common::equalsNoCase(command, "fertig")) {
    encodeTarget_.clear();
    CloseEncode();
    encodeProgress_ = 1000;
  } else if (common::equalsNoCase(command, "close") || common::equalsNoCase(command, "stop")) {
    CloseEncode();
  }
}

void EncodeController::start(const std::string& source, const std::string& target, int32_t kbits, int32_t quality,
                             bool stream) {
  encodeTarget_.clear();
  encodeProgress_ = 0;
  refusal_ = 0;
  CloseEncode();
  const auto waitable = [&] { return !platform::fileExists(source) && !platform::folderExists(source); };
  for (int waits = 0; !stream && waitable() && waits < kSourceWaits; ++waits) platform::sleepMs(100);
  // A folder, a pipe or a device is refused before the encoder opens it: a pipe's reads may never return.
  // A target that names the source is refused before anything is touched.
  if (!waitable() && !platform::isRegularFile(source)) refusal_ = kErrorSourceUnreadable;
  if (platform::sameFile(source, target)) refusal_ = kErrorTargetIsSource;
  if (waitable() || refusal_ != 0) {
    encodeProgress_ = 1000;
    encodeTarget_.clear();
    return;
  }
  // The encoder writes beside the target and replaces it once complete; clearing the attributes lets it
  // replace a read-only file.
  platform::setAttributes(target, platform::kAttrNormal);
  std::string s(common::trimBlanks(source)), t(common::trimBlanks(target));
  if (stream) {
    form_.StartStream(s, t, kbits, quality);
  } else {
    form_.StartFile(s, t, kbits, quality);
  }
  encodeTarget_ = target;
}

// Stopping the encoder removes its unfinished MP3, which never had the target's name: whatever the name
// holds (the user's earlier file, or an encode that completed just now) is not deleted.
void EncodeController::CloseEncode() {
  form_.StopFile();
  encodeProgress_ = 0;
  encodeTarget_.clear();
}

void EncodeController::LoadEncodeForm() {
  if (encodeFormState_ > 0) return;
  const SuitePaths& paths = InitPaths();
  worker_.channel().InstallRegFast(paths.programFolder + "msvcrt.dll", paths.systemFolder + "msvcrt.dll");
  encodeFormState_ = 1;
}

}  // namespace taskhost

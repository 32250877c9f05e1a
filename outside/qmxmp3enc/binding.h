#pragma once
// How the worker reaches the MP3 encoder: "qmxmp3enc.dll", bound by name at the first call. A missing
// library starts nothing and reports -1 ("nothing to do") as its progress.

#include <cstdint>
#include <string>

#include "platform/library.h"

namespace qmxmp3enc {

class Encoder {
 public:
  Encoder() : library_("qmxmp3enc.dll") {}

  void LoadEncoder() { library_.call<int32_t()>("mp3encLoadEncoder"); }
  void SetQuality(int32_t quality) { library_.call<int32_t(int32_t)>("mp3encSetQuality", quality); }
  void StartFile(const std::string& source, const std::string& target, int32_t rate) {
    library_.call<int32_t(const char*, const char*, int32_t)>("mp3encStartFile", source.c_str(), target.c_str(), rate);
  }
  void StartStream(const std::string& source, const std::string& target, int32_t rate) {
    library_.call<int32_t(const char*, const char*, int32_t)>("mp3encStartStream", source.c_str(), target.c_str(),
                                                              rate);
  }
  int32_t GetProgress() { return library_.callOr<int32_t()>(-1, "mp3encGetProgress"); }
  int32_t GetError() { return library_.call<int32_t()>("mp3encGetError"); }
  void Stop() { library_.call<int32_t()>("mp3encStop"); }
  void StopStream() { library_.call<int32_t()>("mp3encStopStream"); }
  void UnloadEncoder() { library_.call<int32_t()>("mp3encUnloadEncoder"); }

 private:
  platform::BoundLibrary library_;
};

}  // namespace qmxmp3enc

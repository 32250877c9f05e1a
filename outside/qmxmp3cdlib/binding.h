#pragma once
// How the worker reaches the CD audio library: "QMXMP3CDLIB.DLL", bound by name at the first call; a
// missing library answers 0 and starts nothing.

#include <cstdint>
#include <string>

#include "platform/library.h"

namespace qmxmp3cdlib {

class CdAudioLibrary {
 public:
  CdAudioLibrary() : library_("QMXMP3CDLIB.DLL") {}

  int32_t mp3cdLoadLibrary() { return library_.call<int32_t()>("mp3cdLoadLibrary"); }
  int32_t mp3cdSaveTrackAsWave(const std::string& target, const std::string& track, int32_t number) {
    return library_.call<int32_t(const char*, const char*, int32_t)>("mp3cdSaveTrackAsWave", target.c_str(),
                                                                      track.c_str(), number);
  }
  int32_t mp3cdGetProgress() { return library_.call<int32_t()>("mp3cdGetProgress"); }
  int32_t mp3cdStop() { return library_.call<int32_t()>("mp3cdStop"); }
  int32_t mp3cdFinish() { return library_.call<int32_t()>("mp3cdFinish"); }
  bool available() { return library_.available(); }

 private:
  platform::BoundLibrary library_;
};

}  // namespace qmxmp3cdlib

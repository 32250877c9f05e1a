/*
 * Gives the worker a same-named member for each export of the burning engine, each forwarding
 * through the BoundLibrary by symbol name. Text arguments go across as the strings' c_str
 * pointers, which stay valid for the length of the call. The engine keeps its own state between
 * calls, so this class only forwards and holds no state besides the library.
 */
#pragma once
// How the worker reaches the burning engine: "bwdll.dll", bound by name at the first call. A missing
// library answers every call with 0: no writer, nothing started.

#include <cstdint>
#include <string>

#include "platform/library.h"

namespace bwdll {

// No call depends on an earlier one here; the order the engine needs (a First before its Next,
// polling while a pass runs) is kept by the caller.
class BurnEngine {
 public:
  BurnEngine() : library_("bwdll.dll") {}

  int16_t vb_CDWriterReady() { return library_.call<int16_t()>("vb_CDWriterReady"); }
  int32_t vb_DiskStatusCDWriter() { return library_.call<int32_t()>("vb_DiskStatusCDWriter"); }
  int32_t vb_GetFreeSpaceFrames() { return library_.call<int32_t()>("vb_GetFreeSpaceFrames"); }
  int32_t vb_GetFreeSpaceBytes() { return library_.call<int32_t()>("vb_GetFreeSpaceBytes"); }
  int16_t vb_RecordAudio(const std::string& list, int16_t simulation, int16_t speed, int16_t cdText,
                         const std::string& title) {
    return library_.call<int16_t(const char*, int16_t, int16_t, int16_t, const char*)>(
        "vb_RecordAudio", list.c_str(), simulation, speed, cdText, title.c_str());
  }
  int16_t vb_RecordISO_First(const std::string& workFolder, const std::string& stagingFolder, int16_t onTheFly,
                             int16_t simulation, int16_t speed, const std::string& title) {
    return library_.call<int16_t(const char*, const char*, int16_t, int16_t, int16_t, const char*)>(
        "vb_RecordISO_First", workFolder.c_str(), stagingFolder.c_str(), onTheFly, simulation, speed, title.c_str());
  }
  int16_t vb_RecordISO_Next() { return library_.call<int16_t()>("vb_RecordISO_Next"); }
  int16_t vb_Copy_First(const std::string& workFolder, int16_t simulation, int16_t speed) {
    return library_.call<int16_t(const char*, int16_t, int16_t)>("vb_Copy_First", workFolder.c_str(), simulation, speed);
  }
  int16_t vb_Copy_Next() { return library_.call<int16_t()>("vb_Copy_Next"); }
  uint8_t vb_GetMessage() { return library_.call<uint8_t()>("vb_GetMessage"); }
  uint8_t bw_Callback_GetTracktype() { return library_.call<uint8_t()>("bw_Callback_GetTracktype"); }
  int16_t vb_GetProgress() { return library_.call<int16_t()>("vb_GetProgress"); }
  void vb_Stop() { library_.call<void()>("vb_Stop"); }
  uint8_t bw_Device_GetCount() { return library_.call<uint8_t()>("bw_Device_GetCount"); }
  // The export takes its byte by pointer, so the member passes the address of its own parameter
  // copy; the caller's value never changes.
  uint8_t bw_Device_GetDrive(uint8_t index) { return library_.call<uint8_t(uint8_t*)>("bw_Device_GetDrive", &index); }
  // As above, the drive number is passed through a pointer to the local copy.
  void bw_Device_EjectDisk(uint8_t drive) { library_.call<void(uint8_t*)>("bw_Device_EjectDisk", &drive); }

 private:
  platform::BoundLibrary library_;
};

}  // namespace bwdll

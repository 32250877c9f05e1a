#pragma once
// The burning engine ("bwdll.dll"): writes audio discs from a burn list, data discs from a staged folder,
// and copies discs, each in a background thread that the caller polls. ANSI texts; flags are 16-bit
// integers, -1 (or any value not 0) for on and 0 for off; a speed of n writes at n times audio speed, 255
// (or 0) as fast as the writer can.

#include <cstdint>

namespace bwdll {
// Raised on the process's event loop (platform::raise) whenever a pass ends, finished or failed, so a
// caller that watches vb_GetMessage can look at once instead of at its next poll.
inline constexpr char kPassEndedSignal[] = "bwdll: pass ended";
}  // namespace bwdll

extern "C" {

// 0 when no writer can be used.
int16_t vb_CDWriterReady();
// 2 while the writer holds a disc that can be written.
int32_t vb_DiskStatusCDWriter();
// Capacity of the blank disc in the writer: CD frames (75 a second) and data bytes; 0 without a blank.
int32_t vb_GetFreeSpaceFrames();
int32_t vb_GetFreeSpaceBytes();

// Writes one audio disc from the burn list file: a file path per line, each followed by its CD-Text title
// line when cdText is on. 0 when the writing did not start; nothing is written then.
int16_t vb_RecordAudio(const char* listFile, int16_t simulation, int16_t speed, int16_t cdText, const char* title);
// Data discs from a staged folder, and disc copies: the first pass, then one more disc per call of the
// matching Next.
int16_t vb_RecordISO_First(const char* workFolder, const char* stagingFolder, int16_t onTheFly, int16_t simulation,
                           int16_t speed, const char* title);
int16_t vb_RecordISO_Next();
int16_t vb_Copy_First(const char* workFolder, int16_t simulation, int16_t speed);
int16_t vb_Copy_Next();

// 0 nothing new, 1 the current pass has finished (until the next one starts), 2 the engine failed.
uint8_t vb_GetMessage();
// 1 while tracks are being written.
uint8_t bw_Callback_GetTracktype();
// Per mille of the current pass.
int16_t vb_GetProgress();
// Stops whatever the engine does at once; a disc left unfinished is removed.
void vb_Stop();

uint8_t bw_Device_GetCount();
uint8_t bw_Device_GetDrive(uint8_t* index);
void bw_Device_EjectDisk(uint8_t* drive);
}

#pragma once
// The MP3 encoder library: encodes one WAV file into an MP3 file in a background thread. ANSI paths,
// 32-bit integers; no result is read except mp3encGetProgress and mp3encGetError.
//
// The MP3 is written under a hidden working name beside the target and takes the target's name only when
// it is complete: an encode that fails or is stopped leaves whatever was at the target's name untouched.

#include <cstdint>

extern "C" {

// Why the last encode failed (mp3encGetProgress then reads negative).
enum Mp3encError : int32_t {
  kMp3encOk = 0,
  kMp3encSourceUnreadable = 1,   // no plain file (a pipe or a device is never opened), or no WAV it reads
  kMp3encUnsupportedFormat = 2,  // a channel count other than 1 or 2, or a rate the encoder does not take
  kMp3encTargetUnwritable = 3,   // the target cannot be created: its folder is missing, it is read-only or a folder
  kMp3encWriteFailed = 4,        // writing failed midway (the disk is full)
  kMp3encTargetIsSource = 5,     // the target names the source itself
};

int32_t mp3encLoadEncoder();
// 0: the encoder's fast setting; 1: its high-quality setting.
int32_t mp3encSetQuality(int32_t quality);
// Starts encoding source (a WAV file) into target at rate kbit/s (128 when the rate is 0 or unusable).
int32_t mp3encStartFile(const char* source, const char* target, int32_t rate);
// As mp3encStartFile, for a source that may still be growing while it is written.
int32_t mp3encStartStream(const char* source, const char* target, int32_t rate);
// Per mille of the running encode, 1000 when it is complete; negative when the encoder has nothing to do.
int32_t mp3encGetProgress();
// The Mp3encError of the last encode; 0 while one runs or after one that succeeded.
int32_t mp3encGetError();
int32_t mp3encStop();
int32_t mp3encStopStream();
int32_t mp3encUnloadEncoder();
}

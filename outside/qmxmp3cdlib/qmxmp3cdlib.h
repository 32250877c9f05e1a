#pragma once
// The CD audio library ("QMXMP3CDLIB.DLL"): reads one audio CD track into a 44100 Hz 16-bit stereo WAV
// file in a background thread that the caller polls. ANSI paths, 32-bit integers.

#include <cstdint>

extern "C" {

// Makes the library ready; 1.
int32_t mp3cdLoadLibrary();
// Starts reading track `number` of the disc the track path names ("e:\Track05.cda": the CD device of
// drive E, or the first CD device when the path names none) into the WAV file `target`. 1 when started.
int32_t mp3cdSaveTrackAsWave(const char* target, const char* track, int32_t number);
// Per mille of the running read; 1000 once the target is complete; negative (minus an error code) when
// the read failed. The target only appears once it is complete.
int32_t mp3cdGetProgress();
// Stops the read; no partial target is left.
int32_t mp3cdStop();
// Releases what the last read held.
int32_t mp3cdFinish();
}

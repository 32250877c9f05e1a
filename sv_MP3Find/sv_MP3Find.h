#pragma once
// Exports of sv_MP3Find.so: the ID3v1 tag at the end of a file, and a word search in a file's first and
// last bytes.

#include <cstdint>

namespace mp3find {
// Results of the exports.
inline constexpr int32_t kDone = 0;          // the tag was copied or written
inline constexpr int32_t kWordFound = 1000;  // MP3Suchen
inline constexpr int32_t kWordMissing = 0;   // MP3Suchen
inline constexpr int32_t kCannotOpen = -1;   // or, saving, the tag could not be written
inline constexpr int32_t kBadArgument = -2;  // a null pointer, or a file under 128 bytes to load a tag from
inline constexpr int32_t kNoTag = -3;
}  // namespace mp3find

extern "C" {
// kDone the tag was copied; kNoTag; kBadArgument a null pointer or a file under 128 bytes; kCannotOpen.
int32_t MP3InfoLoad(const char* path, char* tag);
// kDone written (an old tag replaced, else appended); kBadArgument a null pointer; kCannotOpen cannot be
// opened for reading and writing, or the tag could not be written.
int32_t MP3InfoSave(const char* path, const char* tag);
// kWordFound the word occurs, case ignored, in the first or last 6096 bytes; kWordMissing it does not;
// kBadArgument a null pointer; kCannotOpen.
int32_t MP3Suchen(const char* path, const char* word);
}

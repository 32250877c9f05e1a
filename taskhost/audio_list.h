#pragma once
// The audio list a burn job names: groups of five lines per track (source, CD-Text title, transition kind
// plus 1, transition length in ms, per mille of the transition kept at the end of the track). Lines end
// in CR LF; a bare CR or LF ends a line too. Missing lines of the last group read as empty.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace taskhost {

struct AudioListEntry {
  std::string path;
  std::string title;
  int32_t fadeKind = 0;  // already minus 1: what the crossfade mixer takes
  int32_t fadeLength = 0;
  int32_t fadeOverlap = 0;
};

// Longer lines keep their first this many characters: no path or title is that long.
inline constexpr size_t kMaxAudioListLine = 4096;

std::vector<AudioListEntry> readAudioList(std::istream& in);

// The next line of a list file (CR LF, CR or LF ends it), cut to kMaxAudioListLine bytes; false at the end
// of the input.
bool nextListLine(std::istream& in, std::string& line);

}  // namespace taskhost

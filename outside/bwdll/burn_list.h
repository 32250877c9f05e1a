#pragma once
// The burn list an audio disc is written from: one file path per line, each followed by its CD-Text title
// line when the disc gets CD-Text. Lines end in CR LF (a bare LF is taken too).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bwdll {

struct BurnListEntry {
  std::string path;
  std::string title;
};

// Lines longer than this are not a path; a list holding one is refused whole.
inline constexpr size_t kMaxListLine = 4096;
// A disc has at most 99 tracks.
inline constexpr size_t kMaxTracks = 99;

// The entries of a list text; empty when the list is malformed (an over-long line, a path line that is
// empty, more than 99 tracks) or holds no entry. A missing last title reads as empty.
std::optional<std::vector<BurnListEntry>> parseBurnList(std::string_view text, bool withTitles);

}  // namespace bwdll

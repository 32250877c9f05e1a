#pragma once
// The description file "langinfo": the window's size, pictures and title, where the suite is started
// from, the windows that tell it has started, and the grid of flags, one language per cell.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace language {

struct FlagCell {
  std::string code;     // "1" German, "2" English, "3" French, …
  std::string picture;  // file in the program folder; empty: no flag here
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LangInfo {
  int32_t formWidth = 0, formHeight = 0;
  std::string background, picture;
  int32_t pictureX = 0, pictureY = 0;
  std::string windowTitle;
  std::string upPath, downPath;
  std::array<std::string, 3> awaitedTitles;
  int32_t startX = 0, startY = 0, distanceX = 0, distanceY = 0, flagWidth = 0, flagHeight = 0;
  int16_t columns = 0, rows = 0;
  // Row by row, and within a row column by column.
  std::vector<FlagCell> cells;
  // A key's value line began with "#", or the grid was negative or too large: the file is damaged.
  bool damaged = false;
};

// A grid of more cells than this is taken for a damaged file rather than allocated.
inline constexpr int64_t kMaxFlagCells = 10000;

// Reads the file's lines; reading stops at the first sign of damage.
LangInfo readLangInfo(std::istream& in);

// The index of the flag cell the point (x, y) lies strictly inside (borders excluded; the last such
// cell counts), or -1.
int hitFlag(const LangInfo& info, int64_t x, int64_t y);

}  // namespace language

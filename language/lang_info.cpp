/*
 * Parses langinfo line by line. A line matching a key of the table takes the next line as its
 * value. The line "#FLAGS&LANGUAGES#" is followed by two lines per grid cell: the cell's code,
 * then its picture. Cell positions come from the grid values read before that line, so keys after
 * it do not move the cells. Any sign of damage ends reading, keeping the fields read so far.
 */
#include "language/lang_info.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "common/basic.h"
#include "common/text.h"

namespace language {
namespace {

bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // Strips the carriage return of CRLF lines, so keys and values compare alike with either line
  // ending.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A whole number as an assignment to an integer field takes it: blanks around it allowed, halves
// rounded to even; empty when the text is no number or does not fit (the field then keeps its value).
std::optional<double> numberIn(std::string_view text) {
  std::string trimmed(common::trimBlanks(text));
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(trimmed.c_str(), &end);
  // The number must take up the whole trimmed text: "12" gives 12, while "12px" and "inf" give
  // nothing.
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

void setInt32(int32_t& field, std::string_view text) {
  if (auto value = numberIn(text))
    if (auto rounded = common::roundToInt32(*value)) field = *rounded;
}

void setInt16(int16_t& field, std::string_view text) {
  if (auto value = numberIn(text))
    if (auto rounded = common::roundToInt16(*value)) field = *rounded;
}

bool gridTooLarge(const LangInfo& info) {
  // The product is taken in 64 bits. 200 columns by 60 rows, 12000 cells, is too large.
  return info.columns < 0 || info.rows < 0 || int64_t{info.columns} * info.rows > kMaxFlagCells;
}

void readFlagTable(std::istream& in, LangInfo& info) {
  // A second table line starts the cells over.
  info.cells.clear();
  for (int r = 0; r < info.rows; ++r) {
    for (int c = 0; c < info.columns; ++c) {
      FlagCell cell;
      // Example: start 10, flags 40 wide and 5 apart put column 2 at 100 to 140. The 64-bit sums
      // keep extreme int32 values from overflowing.
      cell.left = int64_t{info.startX} + int64_t{c} * (int64_t{info.flagWidth} + info.distanceX);
      cell.top = int64_t{info.startY} + int64_t{r} * (int64_t{info.flagHeight} + info.distanceY);
      cell.right = cell.left + info.flagWidth;
      cell.bottom = cell.top + info.flagHeight;
      // When the file ends inside the table, the cell being read is kept with what was read, and
      // the rest of the grid is left out.
      bool more = readLine(in, cell.code) && readLine(in, cell.picture);
      info.cells.push_back(std::move(cell));
      if (!more) return;
    }
  }
}

using Setter = std::function<void(LangInfo&, const std::string&)>;

const std::vector<std::pair<const char*, Setter>>& keys() {
  // Built once. The first key that matches a line sets its field.
  static const std::vector<std::pair<const char*, Setter>> table = {
      {"#FORMWIDTH#", [](LangInfo& i, const std::string& v) { setInt32(i.formWidth, v); }},
      {"#FORMHEIGHT#", [](LangInfo& i, const std::string& v) { setInt32(i.formHeight, v); }},
      {"#BACKGROUND#", [](LangInfo& i, const std::string& v) { i.background = v; }},
      {"#PICTURE#", [](LangInfo& i, const std::string& v) { i.picture = v; }},
      {"#PICTURE_START_X#", [](LangInfo& i, const std::string& v) { setInt32(i.pictureX, v); }},
      {"#PICTURE_START_Y#", [](LangInfo& i, const std::string& v) { setInt32(i.pictureY, v); }},
      {"#WINDOWTITLE#", [](LangInfo& i, const std::string& v) { i.windowTitle = v; }},
      {"#EXETOCALLUPPFAD#", [](LangInfo& i, const std::string& v) { i.upPath = v; }},
      {"#EXETOCALLDOWNPFAD#", [](LangInfo& i, const std::string& v) { i.downPath = v; }},
      {"#WINDOWTOWAITFOR1#", [](LangInfo& i, const std::string& v) { i.awaitedTitles[0] = v; }},
      {"#WINDOWTOWAITFOR2#", [](LangInfo& i, const std::string& v) { i.awaitedTitles[1] = v; }},
      {"#WINDOWTOWAITFOR3#", [](LangInfo& i, const std::string& v) { i.awaitedTitles[2] = v; }},
      {"#STARTPOSITION_X#", [](LangInfo& i, const std::string& v) { setInt32(i.startX, v); }},
      {"#STARTPOSITION_Y#", [](LangInfo& i, const std::string& v) { setInt32(i.startY, v); }},
      {"#DISTANCE_X#", [](LangInfo& i, const std::string& v) { setInt32(i.distanceX, v); }},
      {"#DISTANCE_Y#", [](LangInfo& i, const std::string& v) { setInt32(i.distanceY, v); }},
      {"#FLAGSIZE_X#", [](LangInfo& i, const std::string& v) { setInt32(i.flagWidth, v); }},
      {"#FLAGSIZE_Y#", [](LangInfo& i, const std::string& v) { setInt32(i.flagHeight, v); }},
      {"#COLOUMS#", [](LangInfo& i, const std::string& v) { setInt16(i.columns, v); }},
      {"#ROWS#", [](LangInfo& i, const std::string& v) { setInt16(i.rows, v); }},
  };
  return table;
}

}  // namespace

LangInfo readLangInfo(std::istream& in) {
  LangInfo info;
  std::string line;
  while (readLine(in, line)) {
    if (common::equalsNoCase(line, "#FLAGS&LANGUAGES#")) {
      if (gridTooLarge(info)) {
        info.damaged = true;
        return info;
      }
      readFlagTable(in, info);
      continue;
    }
    for (const auto& [key, set] : keys()) {
      if (!common::equalsNoCase(line, key)) continue;
      std::string value;
      // At the end of the file the value stays empty: text fields are cleared, and number fields
      // keep their value.
      readLine(in, value);
      // A value starting with "#" looks like the next key, so the file counts as damaged.
      if (!value.empty() && value[0] == '#') {
        info.damaged = true;
        return info;
      }
      set(info, value);
      // Checked after each setter, so a negative #ROWS# or #COLOUMS# stops reading at once.
      if (gridTooLarge(info)) {
        info.damaged = true;
        return info;
      }
      break;
    }
  }
  return info;
}

int hitFlag(const LangInfo& info, int64_t x, int64_t y) {
  int hit = -1;
  for (size_t i = 0; i < info.cells.size(); ++i) {
    const FlagCell& cell = info.cells[i];
    // Cells without a picture are never hit. Example: a cell from 100 to 140 misses x = 100 and
    // takes x = 101.
    if (!cell.picture.empty() && cell.left < x && x < cell.right && cell.top < y && y < cell.bottom)
      hit = static_cast<int>(i);
  }
  return hit;
}

}  // namespace language

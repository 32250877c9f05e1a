/*
 * Turns a cover document into the text of its 23-line file and back, and loads and saves that
 * file. Writing puts the three picture paths first, then red, green, blue and colour text for
 * booklet, inlay and label, then the slots in kSlotLines order. Reading walks the lines in the
 * same order with one cursor, so both sides must keep one sequence.
 */
#include "sv_druck/cover_document.h"

#include <algorithm>
#include <vector>

#include "common/basic.h"
#include "common/text.h"
#include "platform/binary_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sv_druck/cover_text.h"

namespace druck {
namespace {

// Three picture lines, three scenes of four colour lines and eight slot lines: 3 + 12 + 8 = 23.
constexpr int kLineCount = 23;

// The slots in the order of the file's text lines 16 to 23.
constexpr std::array<int, kSlotCount> kSlotLines = {8, 5, 6, 7, 1, 2, 3, 4};
// The colours in the order of the file's number lines.
constexpr std::array<Scene, 3> kColourLines = {Scene::Booklet, Scene::Inlay, Scene::Label};

// Non-negative values get one leading blank and negative ones only their sign, so 255 is written "
// 255" and -3 "-3"; numberOf trims the blank again.
std::string numberLine(int value) {
  std::string line(value >= 0 ? 1 : 0, ' ');
  return line += std::to_string(value);
}

// A whole line read as a number: blanks around it, a sign, digits and a fraction rounded half to even.
std::optional<int> numberOf(std::string_view line) {
  line = common::trimBlanks(line);
  size_t i = !line.empty() && (line[0] == '-' || line[0] == '+') ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; i < line.size(); ++i) {
    if (line[i] >= '0' && line[i] <= '9') {
      ++digits;
    } else if (line[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // "", "-" and "." end here with no digits and fail, and more than 15 digits fail too.
  if (digits == 0 || digits > 15) return std::nullopt;
  return common::roundToInt32(common::leadingNumber(line));
}

// A path or colour text on one line: line breaks in it are simply dropped.
std::string plainLine(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// Splits text into at most kLineCount lines; a last line without its end counts.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Text past the 23rd line is ignored, and an empty text gives no lines.
  while (start < text.size() && lines.size() < kLineCount) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // CR LF is one line end, so "a\r\nb" gives two lines; a lone CR or LF each ends a line, so
    // "a\n\nb" keeps an empty middle line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<Scene> sceneNamed(std::string_view name) {
  for (Scene scene : kScenes)
    if (common::equalsNoCase(name, sceneName(scene))) return scene;
  return std::nullopt;
}

const char* sceneName(Scene scene) {
  switch (scene) {
    case Scene::Label: return "label";
    case Scene::Booklet: return "booklet";
    case Scene::Inlay: return "inlay";
  }
  return "";
}

uint32_t SceneColour::bgr() const {
  auto part = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  // Red sits in the low byte: red 300, green 0, blue -5 gives 0x0000FF.
  return part(red) | part(green) << 8 | part(blue) << 16;
}

// Taken by value because the document's picture, colour and slot accessors are not const.
std::string coverFileText(CoverDocument document) {
  std::string text;
  auto line = [&text](const std::string& content) { (text += content) += "\r\n"; };
  line(plainLine(document.picture(Scene::Label)));
  line(plainLine(document.picture(Scene::Booklet)));
  line(plainLine(document.picture(Scene::Inlay)));
  for (Scene scene : kColourLines) {
    const SceneColour& colour = document.colour(scene);
    line(numberLine(colour.red));
    line(numberLine(colour.green));
    line(numberLine(colour.blue));
    line(plainLine(colour.text));
  }
  // Slots pass through withoutLineBreaks, which keeps an RTF text's meaning as it removes breaks;
  // paths and colour texts only lose them.
  for (int slot : kSlotLines) line(withoutLineBreaks(document.slot(slot)));
  return text;
}

void readCoverFileText(std::string_view text, CoverDocument& document) {
  std::vector<std::string_view> lines = linesOf(text);
  size_t next = 0;
  auto textLine = [&](std::string& field) {
    if (next < lines.size()) field = lines[next];
    // The cursor moves on even past the last line, so every later field of a short file keeps its
    // value too.
    ++next;
  };
  auto numberLine = [&](int& field) {
    if (next < lines.size()) field = numberOf(lines[next]).value_or(field);
    ++next;
  };
  textLine(document.picture(Scene::Label));
  textLine(document.picture(Scene::Booklet));
  textLine(document.picture(Scene::Inlay));
  for (Scene scene : kColourLines) {
    SceneColour& colour = document.colour(scene);
    numberLine(colour.red);
    numberLine(colour.green);
    numberLine(colour.blue);
    textLine(colour.text);
  }
  for (int slot : kSlotLines) textLine(document.slot(slot));
}

bool loadCoverFile(const std::string& path, CoverDocument& document) {
  std::optional<platform::BinaryFile> file = platform::BinaryFile::open(path, platform::BinaryFile::Mode::Read);
  if (!file) return false;
  // Sized to the file but at most kMaxCoverFileRead bytes, then cut to the count actually read, so
  // a short read leaves no NUL bytes.
  std::string text(static_cast<size_t>(std::min<uint64_t>(file->size(), kMaxCoverFileRead)), '\0');
  text.resize(file->readAt(0, text.data(), text.size()));
  readCoverFileText(text, document);
  // True whenever the file opened, even when it was empty and changed nothing.
  return true;
}

bool saveCoverFile(const std::string& path, const CoverDocument& document) {
  return platform::replaceFileContent(path, coverFileText(document));
}

}  // namespace druck

#pragma once
// The text rules of the cover designer: paths as its dialogs take them, lengths as "12.10cm" texts,
// colour texts, and texts made to fit one line of the cover file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace druck {

// Doubled backslashes collapsed, one pair at a time, the leading pair too.
std::string cleanPath(std::string path);
// The text after the last "\" and then after the last "/".
std::string fileNamePart(std::string_view path);
// The path in front of the first occurrence of its file name part, separator kept.
std::string folderPart(std::string_view path);
// Every occurrence of find replaced, the text searched again after each replacement (so a replacement
// that joins two halves of find removes that too). An empty find changes nothing; a replacement that
// holds find is not searched again, which would never end.
std::string replaceAll(std::string text, std::string_view find, std::string_view replacement);

// A decimal text as a length: "1" 1.00cm, "1." 1.00cm, "1.5" 1.50cm, "1.257" 1.25cm (cut, not rounded).
std::string formatCm(std::string_view number);
// The sum of two length texts, in single precision as the offsets are added, as a length text.
std::string addCm(std::string_view offset, std::string_view coordinate);
// The centimetres a length text holds (0 for a text without a number).
double cmOf(std::string_view length);
// A length in centimetres as a text with two decimals ("-0.20cm").
std::string cmText(double cm);

// Red, green and blue of a colour text "0xBBGGRR": each pair of hex digits, or nothing for a pair that
// is missing or holds anything but two hex digits.
struct ColourParts {
  std::optional<int> red, green, blue;
};
ColourParts colourParts(std::string_view text);

// The text without CR and LF, for one line of the cover file. In RTF, where a line break ends a control
// word it is its delimiter, so a blank takes its place, and a line break after a lone backslash is a
// paragraph mark, which stays one as "\par ": the RTF reads the same without the break.
std::string withoutLineBreaks(std::string_view text);

}  // namespace druck

#pragma once
// Text rules of the suite. Texts at every boundary are 8-bit Windows-1252 byte strings; comparisons of
// keys, commands and file names ignore case, for accented Western letters as well as ASCII.

#include <string>
#include <string_view>

namespace common {

char toLowerAnsi(char c);
char toUpperAnsi(char c);
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);

bool equalsNoCase(std::string_view a, std::string_view b);
// Negative, zero or positive as a sorts before, equal to or after b, ignoring case.
int compareNoCase(std::string_view a, std::string_view b);
// Position of needle in haystack at or after from, ignoring case; npos when absent.
size_t findNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);

std::string_view trimBlanks(std::string_view text);
std::string_view trimRightBlanks(std::string_view text);
// The part before the first NUL, as a fixed-size buffer filled by the system is read.
std::string_view cutAtNul(std::string_view text);

// Windows-1252 <-> UTF-8. Characters that Windows-1252 cannot hold become '?', as the system's ANSI
// calls do; bytes that are not valid UTF-8 are taken as Windows-1252 already.
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
// Whether utf8ToAnsi keeps every character of the text (none becomes '?').
bool fitsAnsi(std::string_view utf8);

// Single characters: the code point of a Windows-1252 byte; the byte of a code point, or -1 when
// Windows-1252 has none; a code point appended as UTF-8; the code point of the UTF-8 sequence at text[i]
// and its length, or 0 when no valid sequence starts there.
char32_t ansiCodePoint(unsigned char byte);
int ansiByte(char32_t codePoint);
void appendUtf8(std::string& out, char32_t codePoint);
size_t decodeUtf8At(std::string_view text, size_t i, char32_t& codePoint);

}  // namespace common

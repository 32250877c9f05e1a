/*
 * Reads an audio list as groups of five lines, each pulled by nextListLine, into entries whose
 * last three fields are parsed as integers, the kind shifted down by one.
 */
#include "taskhost/audio_list.h"

#include <array>
#include <climits>

#include "common/basic.h"

namespace taskhost {
namespace {

int32_t kindMinusOne(const std::string& line) {
  const int32_t kind = common::leadingInt32(line);
  // INT32_MIN is passed through unchanged, since subtracting one from it would overflow.
  return kind == INT32_MIN ? kind : kind - 1;
}

}  // namespace

std::vector<AudioListEntry> readAudioList(std::istream& in) {
  std::vector<AudioListEntry> entries;
  std::array<std::string, 5> lines;
  while (true) {
    size_t read = 0;
    while (read < lines.size() && nextListLine(in, lines[read])) ++read;
    if (read == 0) break;
    // A short last group clears its missing lines, so the previous group's text never carries
    // over.
    for (size_t i = read; i < lines.size(); ++i) lines[i].clear();
    entries.push_back({lines[0], lines[1], kindMinusOne(lines[2]), common::leadingInt32(lines[3]),
                       common::leadingInt32(lines[4])});
    if (read < lines.size()) break;
  }
  return entries;
}

bool nextListLine(std::istream& in, std::string& line) {
  line.clear();
  std::istream::int_type c = in.get();
  if (c == std::istream::traits_type::eof()) return false;
  while (c != std::istream::traits_type::eof() && c != '\r' && c != '\n') {
    if (line.size() < kMaxAudioListLine) line += static_cast<char>(c);
    c = in.get();
  }
  // CR LF counts as one line end, not an extra empty line.
  if (c == '\r' && in.peek() == '\n') in.get();
  return true;
}

}  // namespace taskhost

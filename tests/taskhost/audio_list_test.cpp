/*
 * Checks taskhost::readAudioList, which turns a text stream into entries of five lines each: path,
 * title, fade kind, fade length and fade overlap. The local read helper wraps a string in a stream
 * so each case can be a literal.
 */
#include "taskhost/audio_list.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using taskhost::readAudioList;

std::vector<taskhost::AudioListEntry> read(const std::string& text) {
  std::istringstream in(text);
  return readAudioList(in);
}

TEST(AudioList, ReadsGroupsOfFiveLines) {
  auto entries = read("c:\\a.wav\r\nFirst\r\n4\r\n3000\r\n500\r\ne:\\Track05.cda\r\nSecond\r\n1\r\n0\r\n0\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "c:\\a.wav");
  EXPECT_EQ(entries[0].title, "First");
  // So 4 in the list reads as 3, and 1 as 0.
  EXPECT_EQ(entries[0].fadeKind, 3) << "the list holds the kind plus 1";
  EXPECT_EQ(entries[0].fadeLength, 3000);
  EXPECT_EQ(entries[0].fadeOverlap, 500);
  EXPECT_EQ(entries[1].path, "e:\\Track05.cda");
  EXPECT_EQ(entries[1].fadeKind, 0);
}

TEST(AudioList, MalformedInputReadsAsWhatItHolds) {
  // A short last group: its missing lines read as empty, numbers as 0.
  auto shortLast = read("c:\\a.wav\r\nA\r\n4\r\n100\r\n0\r\nc:\\b.wav\r\nB");
  ASSERT_EQ(shortLast.size(), 2u);
  EXPECT_EQ(shortLast[1].title, "B");
  EXPECT_EQ(shortLast[1].fadeLength, 0);
  // A missing kind line reads as 0, which becomes -1 once the 1 is taken off.
  EXPECT_EQ(shortLast[1].fadeKind, -1);

  // Lines may end in LF, a lone CR or CRLF: "A\rabc" is two lines, so "abc" is the kind.
  auto odd = read("c:\\a.wav\nA\rabc\r\n-5\n-2147483648\n");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].fadeKind, -1) << "a number that is none reads as 0";
  EXPECT_EQ(odd[0].fadeLength, -5);
  // Numbers keep their sign, down to INT32_MIN.
  EXPECT_EQ(odd[0].fadeOverlap, INT32_MIN);

  auto huge = read(std::string(1 << 20, 'x') + "\r\nT\r\n1\r\n0\r\n0\r\n");
  ASSERT_EQ(huge.size(), 1u);
  // An over-long line is cut to kMaxAudioListLine characters and the rest of it is dropped, so the
  // next line is still read as the title.
  EXPECT_EQ(huge[0].path.size(), taskhost::kMaxAudioListLine);
  EXPECT_EQ(huge[0].title, "T");

  EXPECT_TRUE(read("").empty());
}

}  // namespace

/*
 * Checks bwdll::parseBurnList. It reads one path per line, each optionally followed by a title
 * line, and yields an empty result for text it refuses.
 */
#include "outside/bwdll/burn_list.h"

#include <gtest/gtest.h>

namespace {

using bwdll::parseBurnList;

TEST(BurnList, ReadsPathsAndTitlesWithEitherLineEnd) {
  auto plain = parseBurnList("c:\\a.wav\r\nc:\\b.wav\r\n", false);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 2u);
  EXPECT_EQ((*plain)[1].path, "c:\\b.wav");
  EXPECT_EQ((*plain)[1].title, "");

  // With titles enabled, lines alternate between path and title, and a plain LF line end is
  // accepted.
  auto titled = parseBurnList("c:\\a.wav\nOne\nc:\\b.wav", true);
  ASSERT_TRUE(titled);
  ASSERT_EQ(titled->size(), 2u);
  EXPECT_EQ((*titled)[0].title, "One");
  EXPECT_EQ((*titled)[1].title, "") << "a missing last title reads as empty";
}

TEST(BurnList, RefusesWhatIsNoList) {
  std::string hundred;
  // 100 entries of 10 bytes each, which is one more than the list allows.
  for (int i = 0; i < 100; ++i) hundred += "c:\\t.wav\r\n";
  // Refused cases: empty text, blank lines, an empty path line, a 5000-character line, an embedded
  // NUL kept by the explicit length of 11, and 100 entries.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"\r\n\r\n", false},
      {"c:\\a.wav\r\n\r\nc:\\b.wav\r\n", false},  // an empty path line in the middle
      {"c:\\a.wav\r\nTitle\r\n\r\nSecond\r\n", true},
      {std::string(5000, 'x') + "\r\n", false},
      {std::string("c:\\a\0.wav\r\n", 11), false},
      {hundred, false},
  };
  for (const auto& [text, titles] : cases) EXPECT_FALSE(parseBurnList(text, titles)) << text.substr(0, 40);
  // Dropping the first 10 bytes leaves 99 entries, which are accepted.
  EXPECT_TRUE(parseBurnList(hundred.substr(10), false)) << "99 tracks fit a disc";
}

}  // namespace

/*
 * Checks backslash collapsing in paths and repeated text replacement.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PathText, CleanPathCollapsesEveryDoubledBackslash) {
  EXPECT_EQ(common::cleanPath("c:\\program\\\\radio\\index.html"), "c:\\program\\radio\\index.html");
  // Every run of backslashes becomes one, a leading pair included; forward slashes are left alone.
  EXPECT_EQ(common::cleanPath("\\\\server\\\\\\share\\"), "\\server\\share\\");
  EXPECT_EQ(common::cleanPath("c:/a//b"), "c:/a//b");
  EXPECT_EQ(common::cleanPath(std::string(100000, '\\')), "\\");
}

TEST(PathText, ReplaceAllSearchesAgainFromTheStart) {
  EXPECT_EQ(common::replaceAll("0x00FF00", "0x", "&H"), "&H00FF00");
  // Because each search starts again from the beginning, "aab" becomes "ab" and then "b".
  EXPECT_EQ(common::replaceAll("aab", "ab", "b"), "b");  // the replacement makes a new match before it
  EXPECT_EQ(common::replaceAll("a\r\nb\r\n", "\r\n", ""), "ab");
  EXPECT_EQ(common::replaceAll("abc", "b", "bb"), "abc");  // would never end
  // An empty search text also leaves the input unchanged.
  EXPECT_EQ(common::replaceAll("abc", "", "x"), "abc");
}

}  // namespace

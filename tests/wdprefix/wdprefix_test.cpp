// wdprefix as a user runs it on a terminal, which speaks UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace {

using testsupport::shellQuoted;
using testsupport::TempPrefix;
using testsupport::toolOutput;

// Runs the built tool against this prefix with the arguments appended unquoted; "(failed)" stands
// for a run that gave no output.
std::string wdprefix(const TempPrefix& prefix, const std::string& arguments) {
  return toolOutput(std::string(WAVEDESK_BIN_DIR) + "/wdprefix --prefix " + shellQuoted(prefix.root().string()) + " " +
                    arguments)
      .value_or("(failed)");
}

// The pattern is lower-case and the names on disk are mixed-case, so matching ignores case outside
// ASCII too. A name with characters Windows-1252 lacks makes the tool fail.
TEST(WdPrefix, NamesOutsideAsciiAreTypedAndShownInUtf8) {
  TempPrefix prefix;
  TempPrefix::touch(prefix.driveC() / "Música" / "Canción.mp3");
  EXPECT_EQ(wdprefix(prefix, "list " + shellQuoted("c:\\música\\*")), "Canción.mp3\n");
  EXPECT_EQ(wdprefix(prefix, "resolve " + shellQuoted("c:\\MÚSICA\\canción.mp3")),
            "c:\\MÚSICA\\canción.mp3 -> " + (prefix.driveC() / "Música" / "Canción.mp3").string() + "\n");
  EXPECT_EQ(wdprefix(prefix, "list " + shellQuoted("c:\\日本\\*")), "(failed)") << "not a Windows-1252 name";
}

}  // namespace

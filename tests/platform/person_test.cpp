/*
 * Checks that answers queued from WAVEDESK_ANSWERS are used in order, and that each message box
 * shown is recorded and formatted as one line.
 */
#include "platform/person.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Person, EnvironmentAnswersComeFirstInOrderAndEachBoxIsReportedOnOneLine) {
  platform::clearDialogAnswers();
  ::setenv("WAVEDESK_ANSWERS", " Yes,maybe,no ,ok,,cancel", 1);
  // Of the six items, surrounding blanks are trimmed and case is ignored. 'maybe' and the empty
  // item are dropped, which leaves 4.
  EXPECT_EQ(platform::queueAnswersFromEnvironment(), 4);
  ::unsetenv("WAVEDESK_ANSWERS");
  using platform::MessageButtons;
  EXPECT_EQ(platform::showMessage("Exit program", "Quit?", MessageButtons::YesNo), "yes");
  EXPECT_EQ(platform::showMessage("T", "two\r\nlines \"quoted\"", MessageButtons::YesNo), "no");
  EXPECT_EQ(platform::showMessage("T", "x", MessageButtons::Ok), "ok");
  EXPECT_EQ(platform::showMessage("T", "y", MessageButtons::YesNoCancel), "cancel");
  // With the queue empty, a YesNo box answers "no".
  EXPECT_EQ(platform::showMessage("T", "nothing queued", MessageButtons::YesNo), "no");
  auto shown = platform::takeShownMessages();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(platform::shownMessageLine(shown[0]), "message \"Exit program\" \"Quit?\" yes");
  EXPECT_EQ(platform::shownMessageLine(shown[1]), "message \"T\" \"two\\r\\nlines \\\"quoted\\\"\" no");
}

}  // namespace

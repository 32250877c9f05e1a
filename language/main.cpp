// language: chooses the suite's language by its flag, installs the language's files when asked ("m"),
// and starts the suite. Exit status 0 after starting the suite or quitting, 1 when "langinfo" is
// damaged, 2 when the flag window is needed and there is no display.

#include <cstdio>
#include <cstdlib>

#include "language/flag_window.h"
#include "language/launcher.h"
#include "platform/dialogs.h"
#include "platform/gui/message_box.h"
#include "platform/person.h"
#include "platform/process.h"

namespace {

int ReportBadLangInfo() {
  platform::showMessage("", language::kBadLangInfoText, platform::MessageButtons::Ok);
  platform::reportShownMessages();
  return 1;
}

}  // namespace

int main() {
  platform::gui::setUpMessageAnswers();
  language::Launcher launcher(platform::commandLine());
  launcher.load();
  if (launcher.info().damaged) return ReportBadLangInfo();
  if (launcher.startsAtOnce()) {
    launcher.StartProgram();
    return 0;
  }
  if (!platform::gui::displayPresent()) {
    std::fprintf(stderr, "language: the flag window needs a display, and none could be opened (DISPLAY=%s)\n",
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
    return 2;
  }
  return language::runFlagWindow(launcher);
}

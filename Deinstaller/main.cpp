// Deinstaller: removes the suite as the script "detext" in its folder directs. It works invisibly: a
// timer starts the work a second after the start, as the suite's own forms do. Exit status 0.

#include "Deinstaller/uninstaller.h"
#include "platform/events.h"
#include "platform/gui/message_box.h"

int main() {
  platform::gui::setUpMessageAnswers();
  deinstaller::Uninstaller uninstaller;
  platform::Timer* running = nullptr;
  platform::Timer Timer1(1000, [&] {
    running->setEnabled(false);
    if (uninstaller.ReadScript()) uninstaller.RunUninstall();
    platform::quit();
  });
  running = &Timer1;
  platform::run();
  return 0;
}

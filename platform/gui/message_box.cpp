#include "platform/gui/message_box.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "common/text.h"
#include "platform/person.h"

namespace platform::gui {

bool displayPresent() {
  static const bool present = [] {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && gtk_init_check(nullptr, nullptr);
  }();
  return present;
}

PersonAsker windowAsker() {
  return [](DialogKind kind, std::string_view title, std::string_view text,
            std::optional<MessageButtons> buttons) -> std::optional<std::string> {
    if (kind != DialogKind::Message || !buttons || !displayPresent()) return std::nullopt;
    bool ok = *buttons == MessageButtons::Ok;
    std::string utf8Text = common::ansiToUtf8(text);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_WARNING,
                                               ok ? GTK_BUTTONS_OK : GTK_BUTTONS_YES_NO, "%s", utf8Text.c_str());
    if (*buttons == MessageButtons::YesNoCancel)
      gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), common::ansiToUtf8(title).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    switch (response) {
      case GTK_RESPONSE_YES:
        return std::string("yes");
      case GTK_RESPONSE_NO:
        return std::string("no");
      case GTK_RESPONSE_OK:
        return std::string("ok");
      case GTK_RESPONSE_CANCEL:
        return std::string("cancel");
      default:  // closed without a button: the box's default
        return std::nullopt;
    }
  };
}

void setUpMessageAnswers() {
  queueAnswersFromEnvironment();
  if (displayPresent())
    setPersonAsker(windowAsker());
  else if (stdinIsTerminal())
    setPersonAsker(terminalAsker());
}

}  // namespace platform::gui

// The toolkit keeps some allocations for the life of the process (its bus connection, type and
// quark tables) and never frees them; a leak check of our programs passes over those. The toolkit's
// frames carry no frame pointers, so such a stack shows only the library it was made in.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libfontconfig.so\n";
}

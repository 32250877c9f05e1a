/*
 * Shows the flag window with GTK and turns input into calls on the Launcher. runFlagWindow keeps a
 * FlagWindow on its stack as the user data of every handler, loads the pictures and runs the main
 * loop. Each handler that ends the program stores the status and quits the loop. runFlagWindow
 * then destroys the window and releases the pictures and cursors. After a choice that does not end
 * the program at once, a timer polls for the suite's windows and further clicks are ignored.
 */
#include "language/flag_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/person.h"

namespace language {
namespace {

constexpr int kWaitIntervalMs = 100;
// Bounds both the window's size and the positions at which pictures are drawn.
constexpr int kMaxWindowSide = 16384;

struct Placed {
  GdkPixbuf* picture;
  int64_t x, y;
};

struct FlagWindow {
  explicit FlagWindow(Launcher& l) : launcher(l) {}
  Launcher& launcher;
  GtkWidget* window = nullptr;
  std::vector<Placed> pictures;  // drawn in order: background, second picture, flags
  GdkCursor* hand = nullptr;
  GdkCursor* wait = nullptr;
  bool overFlag = false;
  bool waiting = false;  // for the suite's windows, after a choice
  int exitStatus = 0;
};

GdkPixbuf* loadPicture(const Launcher& launcher, const std::string& name) {
  if (name.empty()) return nullptr;
  std::string host = platform::hostPath(launcher.programFolder() + name).string();
  return gdk_pixbuf_new_from_file(host.c_str(), nullptr);  // a missing picture leaves its area empty
}

void collectPictures(FlagWindow& w) {
  const LangInfo& info = w.launcher.info();
  auto add = [&](const std::string& name, int64_t x, int64_t y) {
    // Pictures that fail to load are left out, so every Placed holds a picture to draw and to
    // release.
    if (GdkPixbuf* picture = loadPicture(w.launcher, name)) w.pictures.push_back({picture, x, y});
  };
  add(info.background, 0, 0);
  add(info.picture, info.pictureX, info.pictureY);
  for (const FlagCell& cell : info.cells) add(cell.picture, cell.left, cell.top);
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& w = *static_cast<FlagWindow*>(data);
  for (const Placed& placed : w.pictures) {
    // Far-off positions cannot show anyway; keeping them in range keeps the drawing exact.
    if (placed.x > kMaxWindowSide || placed.y > kMaxWindowSide || placed.x < -kMaxWindowSide ||
        placed.y < -kMaxWindowSide)
      continue;
    gdk_cairo_set_source_pixbuf(cr, placed.picture, static_cast<double>(placed.x), static_cast<double>(placed.y));
    cairo_paint(cr);
  }
  return TRUE;
}

void setPointer(FlagWindow& w, GdkCursor* cursor) {
  if (GdkWindow* surface = gtk_widget_get_window(w.window)) gdk_window_set_cursor(surface, cursor);
}

gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& w = *static_cast<FlagWindow*>(data);
  // The pointer changes only when it crosses a flag's border. A null cursor gives the window its
  // default pointer back.
  bool over = hitFlag(w.launcher.info(), static_cast<int64_t>(event->x), static_cast<int64_t>(event->y)) >= 0;
  if (over != w.overFlag) {
    w.overFlag = over;
    setPointer(w, over ? w.hand : nullptr);
  }
  return TRUE;
}

void endProgram(FlagWindow& w, int status) {
  w.exitStatus = status;
  // gtk_main_quit makes gtk_main in runFlagWindow return, and runFlagWindow then returns this
  // status.
  gtk_main_quit();
}

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& w = *static_cast<FlagWindow*>(data);
  // Returning FALSE passes every other key on to GTK's default handling.
  if (event->keyval != GDK_KEY_Escape && event->keyval != GDK_KEY_F4) return FALSE;
  std::string answer = platform::showMessage(kQuitTitle, kQuitText, platform::MessageButtons::YesNo);
  platform::reportShownMessages();
  if (answer == "yes") endProgram(w, 0);
  return TRUE;
}

gboolean onWaitTick(gpointer data) {
  auto& w = *static_cast<FlagWindow*>(data);
  // Stays on the 100 ms timer until one of the suite's windows appears; removing the source then
  // stops the polling.
  if (!w.launcher.suiteWindowShown()) return G_SOURCE_CONTINUE;
  endProgram(w, 0);
  return G_SOURCE_REMOVE;
}

gboolean onButtonUp(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<FlagWindow*>(data);
  if (w.waiting) return TRUE;
  std::string code = w.launcher.languageAt(static_cast<int64_t>(event->x), static_cast<int64_t>(event->y));
  // No flag under the pointer, or a flag whose code reads as 0: the click does nothing.
  if (code.empty()) return TRUE;
  if (w.launcher.installing()) {
    setPointer(w, w.wait);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  if (w.launcher.choose(code)) {
    endProgram(w, 0);
    return TRUE;
  }
  // From here on clicks are ignored, so the timer is added only once.
  w.waiting = true;
  g_timeout_add(kWaitIntervalMs, onWaitTick, &w);
  return TRUE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // Returning TRUE keeps GTK from destroying the window here; runFlagWindow destroys it after the
  // loop returns.
  endProgram(*static_cast<FlagWindow*>(data), 0);
  return TRUE;
}

}  // namespace

int runFlagWindow(Launcher& launcher) {
  FlagWindow w(launcher);
  const LangInfo& info = launcher.info();
  collectPictures(w);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), common::ansiToUtf8(info.windowTitle).c_str());
  gtk_window_set_decorated(GTK_WINDOW(w.window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
  // Example: a form width of 0 becomes a window 1 pixel wide, and 20000 becomes 16384.
  int width = std::clamp(info.formWidth, 1, kMaxWindowSide), height = std::clamp(info.formHeight, 1, kMaxWindowSide);
  gtk_widget_set_size_request(w.window, width, height);
  gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
  gtk_widget_set_app_paintable(w.window, TRUE);
  gtk_widget_add_events(w.window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_KEY_PRESS_MASK);
  g_signal_connect(w.window, "draw", G_CALLBACK(onDraw), &w);
  g_signal_connect(w.window, "motion-notify-event", G_CALLBACK(onMotion), &w);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(onKey), &w);
  g_signal_connect(w.window, "button-release-event", G_CALLBACK(onButtonUp), &w);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(onDelete), &w);

  GdkDisplay* display = gtk_widget_get_display(w.window);
  // Either cursor may be null when the theme lacks it, which is why both are checked before they
  // are released.
  w.hand = gdk_cursor_new_from_name(display, "pointer");
  w.wait = gdk_cursor_new_from_name(display, "wait");
  gtk_widget_show_all(w.window);
  gtk_window_present(GTK_WINDOW(w.window));
  gtk_main();

  gtk_widget_destroy(w.window);
  for (const Placed& placed : w.pictures) g_object_unref(placed.picture);
  if (w.hand != nullptr) g_object_unref(w.hand);
  if (w.wait != nullptr) g_object_unref(w.wait);
  return w.exitStatus;
}

}  // namespace language

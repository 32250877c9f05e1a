// The launcher as a person meets it: the program itself, on a display of its own (Xvfb), driven by real
// clicks and keys (xdotool), its screen read back from the display's frame buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/files.h"
#include "tests/language/language_fixture.h"
#include "tests/support/tool_output.h"

extern char** environ;

namespace {

using languagetest::InstalledSuite;
namespace fs = std::filesystem;

const std::string kLanguage = std::string(WAVEDESK_BIN_DIR) + "/language";

// A started program whose end the test can wait for.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, const fs::path& errors, int outFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once it ended within the time; empty while it runs.
  std::optional<int> waitFor(int ms) {
    for (int waited = 0; !status_ && pid_ > 0; waited += 10) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      else if (waited >= ms) break;
      else platform::sleepMs(10);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A screen of its own for the whole suite, its frame buffer readable as an XWD file.
class Screen {
 public:
  Screen() {
    char pattern[] = "/tmp/wavedesk-xvfb-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen",
                                             "0", "800x600x24", "-fbdir", folder_.string(), "-nolisten", "tcp"},
                    std::vector<std::string>{}, folder_ / "xvfb.log", -1);
    ::close(pipeFds[1]);
    std::string number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Screen() {
    server_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& display() const { return display_; }

  // The colour (0xRRGGBB) of a screen pixel, from the frame buffer.
  std::optional<uint32_t> pixel(int x, int y) const {
    std::ifstream file(folder_ / "Xvfb_screen0", std::ios::binary);
    std::array<unsigned char, 100> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    auto field = [&](int i) {
      return uint32_t{header[4 * i]} << 24 | uint32_t{header[4 * i + 1]} << 16 | uint32_t{header[4 * i + 2]} << 8 |
             header[4 * i + 3];
    };
    // header size, bits per pixel 32, bytes per line, colour map entries of 12 bytes
    std::streamoff at = field(0) + field(19) * 12 + std::streamoff{y} * field(12) + std::streamoff{x} * 4;
    std::array<unsigned char, 4> bgrx{};
    file.seekg(at);
    if (field(11) != 32 || !file.read(reinterpret_cast<char*>(bgrx.data()), 4)) return std::nullopt;
    return uint32_t{bgrx[2]} << 16 | uint32_t{bgrx[1]} << 8 | bgrx[0];
  }

 private:
  fs::path folder_;
  std::optional<Child> server_;
  std::string display_;
};

class FlagWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen = new Screen(); }
  static void TearDownTestSuite() {
    delete screen;
    screen = nullptr;
  }
  static Screen* screen;

  std::string xdotool(const std::string& args) const {
    return "DISPLAY=" + screen->display() + " xdotool " + args;
  }
  // Starts the launcher on the screen; its window's screen position once it shows.
  std::optional<std::pair<int, int>> start(const std::string& answers) {
    launcher.emplace(std::vector<std::string>{kLanguage},
                     std::vector<std::string>{"DISPLAY=" + screen->display(), "WAVEDESK_ANSWERS=" + answers},
                     errors(), -1);
    auto found = testsupport::toolOutput(xdotool("search --sync --name 'Wavedesk - Sprache'"));
    if (!found) return std::nullopt;
    window = found->substr(0, found->find('\n'));
    auto geometry = testsupport::toolOutput(xdotool("getwindowgeometry --shell " + window));
    if (!geometry) return std::nullopt;
    int x = std::atoi(geometry->c_str() + geometry->find("X=") + 2);
    int y = std::atoi(geometry->c_str() + geometry->find("Y=") + 2);
    return std::pair{x, y};
  }
  void click(int x, int y) { std::system(xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str()); }
  void key(const char* name) { std::system(xdotool("key --window " + window + " " + name).c_str()); }
  void TearDown() override {
    // The loader of the first test keeps its window until it is told to go.
    if (auto pid = platform::readFile((suite.prefix.root() / "loader.pid").string()))
      if (int loader = std::atoi(pid->c_str()); loader > 0) ::kill(loader, SIGTERM);
  }
  fs::path errors() const { return suite.prefix.root() / "language.err"; }
  std::string errorText() const { return platform::readFile(errors().string()).value_or(""); }

  InstalledSuite suite;
  std::optional<Child> launcher;
  std::string window;
};

Screen* FlagWindow::screen = nullptr;

TEST_F(FlagWindow, ShowsTheFlagsAndAClickOnOneStartsTheSuite) {
  ASSERT_FALSE(screen->display().empty());
  // The loader shows its window the way the suite's loader does, and keeps it until the test ends.
  suite.program("loader", "echo $$ > '" + (suite.prefix.root() / "loader.pid").string() + "'\nexec '" +
                              WAVEDESK_BIN_DIR + "/wdprefix' window HauptWndClass Loader\n");
  auto at = start("no");
  ASSERT_TRUE(at) << errorText();
  // Centred on the 800 x 600 screen; the flags drawn at their cells over the background.
  EXPECT_EQ(*at, std::make_pair((800 - 420) / 2, (600 - 260) / 2));
  auto screenPixel = [&](int x, int y) { return screen->pixel(at->first + x, at->second + y); };
  for (int i = 0; i < 200 && screenPixel(90, 140) != 0x000000u; ++i) platform::sleepMs(10);
  EXPECT_EQ(screenPixel(90, 140), 0x000000u);            // German: black on top
  EXPECT_EQ(screenPixel(90, 185), 0xFFCE00u);            // and gold below
  EXPECT_EQ(screenPixel(42 + 2 * 117 + 10, 160), 0x0055A4u);  // French: blue on the left
  EXPECT_EQ(screenPixel(42 + 117 + 5, 135), 0x012169u);  // English: the blue field
  EXPECT_NE(screenPixel(30, 160), 0x000000u);            // the background beside the flags

  // The pointer is a hand over a flag, and the arrow elsewhere.
  auto pointer = [&] {
    return testsupport::toolOutput("DISPLAY=" + screen->display() + " " CURSOR_PROBE).value_or("none");
  };
  auto moveTo = [&](int x, int y) {
    std::system(xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)).c_str());
  };
  auto pointerBecomes = [&](auto shown) {
    for (int i = 0; i < 300; ++i, platform::sleepMs(10))
      if (shown(pointer())) return true;
    return false;
  };
  moveTo(30, 100);
  std::string arrow = pointer();
  moveTo(90, 160);
  EXPECT_TRUE(pointerBecomes([&](const std::string& p) { return p != arrow; }));
  std::string hand = pointer();
  moveTo(42 + 117 + 96, 160);  // the English flag's right border
  EXPECT_TRUE(pointerBecomes([&](const std::string& p) { return p == arrow; }));
  moveTo(42 + 117 + 95, 160);
  EXPECT_TRUE(pointerBecomes([&](const std::string& p) { return p == hand; }));

  key("F4");  // answered "no": the window stays
  click(42, 130);  // the corner of the German flag is its border: nothing happens
  EXPECT_FALSE(launcher->waitFor(300));
  EXPECT_FALSE(fs::exists(suite.started()));
  EXPECT_NE(errorText().find("message \"Exit program\" \"Do you really want to quit the program?\" no"),
            std::string::npos) << errorText();

  click(42 + 2 * 117 + 48, 160);  // the French flag
  EXPECT_EQ(launcher->waitFor(10000), 0) << errorText();  // it ends once the loader's window shows
  EXPECT_EQ(suite.startedLines(), "loader [] " + suite.suiteFolder().string() + "\n");
  EXPECT_EQ(platform::readFile("c:\\windows\\sonvialang.txt"), "3\r\n");
}

TEST_F(FlagWindow, EscapeAnsweredYesQuits) {
  ASSERT_FALSE(screen->display().empty());
  ASSERT_TRUE(start("yes")) << errorText();
  key("Escape");
  EXPECT_EQ(launcher->waitFor(10000), 0);
  EXPECT_FALSE(fs::exists(suite.started()));
  EXPECT_NE(errorText().find("\"Exit program\""), std::string::npos);
}

TEST(LanguageProgram, WithoutADisplayOnlyTheWindowIsMissing) {
  struct Case {
    const char* name;
    bool chosen;
    std::string langinfo;  // empty: the sample
    int status;
    const char* error;
  } cases[] = {
      {"chosen before", true, "", 0, ""},
      {"window needed", false, "", 2, "needs a display"},
      {"damaged description", true, "#FORMWIDTH#\n#x\n",
       1, "message \"\" \"The File langinfo is corrupted. Can't open Languagemenu !!\" ok"},
  };
  for (const Case& c : cases) {
    InstalledSuite suite;
    suite.program("loader");
    if (c.chosen) platform::writeFile("c:\\windows\\sonvialang.txt", "2\r\n");
    if (!c.langinfo.empty()) suite.writeLangInfo(c.langinfo);
    fs::path errors = suite.prefix.root() / "language.err";
    ::unsetenv("DISPLAY");
    Child program({kLanguage}, {}, errors);
    EXPECT_EQ(program.waitFor(10000), c.status) << c.name;
    std::string text = platform::readFile(errors.string()).value_or("");
    EXPECT_NE(text.find(c.error), std::string::npos) << c.name << ": " << text;
    if (c.status == 0) {
      EXPECT_EQ(suite.startedLines(), "loader [] " + suite.suiteFolder().string() + "\n");
    }
  }
}

}  // namespace

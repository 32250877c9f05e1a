/*
 * Holds the launcher's state. load fixes the program, main, Windows and launch folders and reads
 * langinfo; every later call builds its paths from these, so load must come first. choose stores
 * the code that StartProgram installs when the command line is "m". Otherwise choose writes the
 * code to the choice file that startsAtOnce looks for on a later run.
 */
#include "language/launcher.h"

#include <optional>
#include <sstream>

#include "common/basic.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/windows.h"

namespace language {
namespace {

std::string withoutFinalBackslash(std::string folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

}  // namespace

std::string GetWindowsDir() { return platform::askedFolder(platform::windowsFolder(), "c:\\windows\\"); }

LanguageFiles languageFilesFor(const std::string& code) {
  double number = common::leadingNumber(code);
  // Only codes reading as exactly 1 or 3 get German or French files.
  if (number == 1) return {'1', "de"};
  if (number == 3) return {'3', "fr"};
  return {'2', "en"};
}

Launcher::Launcher(std::string commandLine) : commandLine_(std::move(commandLine)) {}

bool Launcher::installing() const { return common::equalsNoCase(commandLine_, "m"); }

void Launcher::load() {
  programFolder_ = platform::programFolder();
  if (programFolder_.empty() || programFolder_.back() != '\\') programFolder_ += '\\';
  // The program lives in a folder of four letters right below the main folder.
  std::string reported = withoutFinalBackslash(programFolder_);
  // Example: "C:\suite\lang\" gives "C:\suite", dropping "\lang". A folder shorter than five
  // characters gives an empty main folder.
  mainFolder_ = reported.size() >= 5 ? reported.substr(0, reported.size() - 5) : std::string();
  windowsFolder_ = GetWindowsDir();

  // Reset first, so a missing langinfo leaves the defaults, which are not marked damaged.
  info_ = {};
  if (std::optional<std::string> text = platform::readFile(programFolder_ + "langinfo")) {
    std::istringstream file(*text);
    info_ = readLangInfo(file);
  }

  // A program folder without the up path gives no launch folder, as the cut then fails.
  size_t up = common::findNoCase(programFolder_, info_.upPath);
  // Example: program folder "C:\suite\lang\", up path "lang\" and down path "bin\" cut to
  // "C:\suite\" and give "C:\suite\bin\".
  launchFolder_ = up == std::string::npos ? std::string() : programFolder_.substr(0, up) + info_.downPath;
}

bool Launcher::startsAtOnce() const {
  return platform::fileExists(windowsFolder_ + kChoiceFile) && !common::equalsNoCase(commandLine_, "s") &&
         !installing();
}

bool Launcher::StartProgram() {
  if (installing()) {
    CopyLanguageFiles(chosenCode_);
    // The installing run starts the host itself, in the launch folder without its final backslash,
    // and does not pass the command line on.
    platform::shellOpen(launchFolder_ + "wavedesk.exe", "", withoutFinalBackslash(launchFolder_),
                        platform::ShowMode::Normal);
    return true;
  }
  // Otherwise the loader gets the command line; false means the program does not end here.
  platform::shellOpen(launchFolder_ + "loader.exe", commandLine_, launchFolder_, platform::ShowMode::Normal);
  return false;
}

void Launcher::CopyLanguageFiles(const std::string& code) {
  LanguageFiles files = languageFilesFor(code);
  std::string digit(1, files.digit);
  // The first four entries install the chosen language's files into the main folder. The last
  // three copy every language's help file into the program folder, whatever the code.
  const std::pair<std::string, std::string> table[] = {
      {std::string("texte.") + files.suffix, mainFolder_ + "\\texte.txt"},
      {digit + "language", mainFolder_ + "\\language"},
      {digit + "workmodel.pyc", mainFolder_ + "\\db\\scripts\\burn\\workmodel.pyc"},
      {digit + "Sonvia.hlp", mainFolder_ + "\\Sonvia.hlp"},
      {"1Sonvia.hlp", programFolder_ + "Sonvia.hlp.de"},
      {"2Sonvia.hlp", programFolder_ + "Sonvia.hlp.en"},
      {"3Sonvia.hlp", programFolder_ + "Sonvia.hlp.fr"},
  };
  // Each copy replaces its destination in one step, even when it holds the same bytes; a missing source
  // leaves the destination as it was instead of deleting it first.
  for (const auto& [source, destination] : table) platform::copyFile(programFolder_ + source, destination, true);
}

std::string Launcher::languageAt(int64_t x, int64_t y) const {
  int cell = hitFlag(info_, x, y);
  if (cell < 0) return {};
  const std::string& code = info_.cells[static_cast<size_t>(cell)].code;
  return common::leadingNumber(code) == 0 ? std::string() : code;
}

bool Launcher::choose(const std::string& code) {
  chosenCode_ = code;
  // When StartProgram ends the program (the "m" run), the choice is not written to the choice
  // file.
  if (StartProgram()) return true;
  platform::writeFile(windowsFolder_ + kChoiceFile, code + "\r\n");
  return false;
}

bool Launcher::suiteWindowShown() const {
  for (const std::string& title : info_.awaitedTitles)
    if (platform::findWindow("ThunderRT5Form", title)) return true;
  return platform::findWindow("HauptWndClass", "Loader").has_value();
}

}  // namespace language

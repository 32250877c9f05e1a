#pragma once
// What the flag window drives: the folders, the settings of "langinfo", starting the suite, recording
// the chosen language and installing its files.

#include <string>

#include "language/lang_info.h"

namespace language {

inline constexpr const char* kBadLangInfoText = "The File langinfo is corrupted. Can't open Languagemenu !!";
inline constexpr const char* kQuitTitle = "Exit program";
inline constexpr const char* kQuitText = "Do you really want to quit the program?";
inline constexpr const char* kChoiceFile = "sonvialang.txt";

// The Windows folder as the system gives it: cut at a NUL, trailing blanks removed, ending in "\",
// upper-cased; "c:\windows\" when the system gives nothing.
std::string GetWindowsDir();

// The digit (1 German, 2 English, 3 French) and suffix of the files installed for a language code;
// every code but 1 and 3 installs the English ones.
struct LanguageFiles {
  char digit;
  const char* suffix;
};
LanguageFiles languageFilesFor(const std::string& code);

class Launcher {
 public:
  // commandLine: the program's whole command line, as the system hands it over.
  explicit Launcher(std::string commandLine);

  // Determines the folders and reads "langinfo" from the program folder.
  void load();

  const LangInfo& info() const { return info_; }
  const std::string& programFolder() const { return programFolder_; }
  const std::string& mainFolder() const { return mainFolder_; }
  const std::string& windowsFolder() const { return windowsFolder_; }
  const std::string& launchFolder() const { return launchFolder_; }
  // The command line is "m": install the language files and start the host itself.
  bool installing() const;

  // A language was chosen before and the command line asks for no window: start at once.
  bool startsAtOnce() const;

  // Starts the suite; true when the program is to end now (the host was started with "m").
  bool StartProgram();
  // Installs the chosen language's files, replacing what is there.
  void CopyLanguageFiles(const std::string& code);

  // A click at (x, y): the language code of the flag hit, or empty when no flag or a code that reads as 0.
  std::string languageAt(int64_t x, int64_t y) const;
  // Starts the suite for the chosen language and records the choice; true when the program is to end
  // now, false when it is to wait for the suite's windows.
  bool choose(const std::string& code);
  // One of the suite's windows is shown.
  bool suiteWindowShown() const;

 private:
  std::string commandLine_;
  LangInfo info_;
  std::string programFolder_, mainFolder_, windowsFolder_, launchFolder_;
  std::string chosenCode_;
};

}  // namespace language

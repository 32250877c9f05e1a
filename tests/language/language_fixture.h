#pragma once
// A suite installed in a prefix of the test's own: the launcher's folder c:\Sonvia\lang\ with the sample
// "langinfo" and pictures, and a loader that records how it was started.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "tests/support/temp_prefix.h"

namespace languagetest {

namespace fs = std::filesystem;

class InstalledSuite {
 public:
  InstalledSuite() {
    fs::create_directories(langFolder());
    for (const auto& entry : fs::directory_iterator(LANGUAGE_SAMPLES))
      fs::copy_file(entry.path(), langFolder() / entry.path().filename());
    ::setenv("WAVEDESK_PROGRAM_DIR", langFolder().c_str(), 1);
    ::setenv("WAVEDESK_PREFIX", prefix.root().c_str(), 1);
  }
  ~InstalledSuite() {
    ::unsetenv("WAVEDESK_PROGRAM_DIR");
    ::unsetenv("WAVEDESK_PREFIX");
  }

  fs::path suiteFolder() const { return prefix.driveC() / "Sonvia"; }
  fs::path langFolder() const { return suiteFolder() / "lang"; }
  fs::path started() const { return prefix.root() / "started.txt"; }

  // A program of the suite that writes "NAME [PARAMETERS] FOLDER" into started.txt and then runs the
  // rest of its script.
  void program(const std::string& name, const std::string& then = "") const {
    fs::path file = suiteFolder() / name;
    std::ofstream(file) << "#!/bin/sh\nprintf '%s [%s] %s\\n' " << name << " \"$*\" \"$(pwd)\" >> '"
                        << started().string() << "'\n" << then;
    fs::permissions(file, fs::perms::owner_all);
  }

  // What the started programs wrote, waiting up to 10 s for a first line.
  std::string startedLines() const {
    for (int i = 0; i < 1000 && !fs::exists(started()); ++i) platform::sleepMs(10);
    platform::sleepMs(20);
    return platform::readFile(started().string()).value_or("");
  }

  void writeLangInfo(const std::string& text) const { std::ofstream(langFolder() / "langinfo", std::ios::binary) << text; }

  testsupport::TempPrefix prefix;
};

}  // namespace languagetest

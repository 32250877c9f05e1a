#pragma once
// A test whose files live in one folder of drive C of a prefix of its own. The code under test gets them
// by their Windows names with the folder in lower case ("c:\music\a.wav" for drive_c/Music/a.wav), so that
// every lookup also goes through the drive's case-insensitive names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace testsupport {

class DriveFolderTest : public ::testing::Test {
 protected:
  explicit DriveFolderTest(std::string folder) : folder_(std::move(folder)) {}

  std::filesystem::path hostFile(const std::string& name) const { return prefix_.driveC() / folder_ / name; }
  // Writes a file of the folder and gives back its Windows name.
  std::string file(const std::string& name, const std::string& bytes) const {
    TempPrefix::touch(hostFile(name), bytes);
    std::string folder = folder_;
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return std::tolower(c); });
    return "c:\\" + folder + "\\" + name;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(hostFile(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every name in the folder, hidden working files included, sorted.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix_.driveC() / folder_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempPrefix prefix_;

 private:
  std::string folder_;
};

}  // namespace testsupport

#include "common/wav.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/disk_full.h"

namespace {

namespace fs = std::filesystem;

// Ten seconds of CD audio (1.7 MB) onto a disk that fills after 100 KB: the writer says so, at the flush
// that crossed the limit or at the latest when it closes, and never reports the file as written.
TEST(WavWriter, AFullDiskIsReportedNotHidden) {
  std::string folder = (fs::temp_directory_path() / "wav-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path file = fs::path(folder) / "full.wav";
  for (auto sizes : {common::WavWriter::Sizes::AfterEveryFlush, common::WavWriter::Sizes::AtClose}) {
    const int result = testsupport::whenFilesStopAt(100'000, [&] {
      common::WavWriter writer;
      if (!writer.open(file, 44100, 2, sizes)) return 1;
      const std::vector<int16_t> second(2 * 44100, 1000);
      for (int i = 0; i < 10; ++i) {
        writer.append(second);
        writer.flush();
      }
      const bool failedBeforeClose = writer.failed();
      const bool closed = writer.close();
      return closed ? 2 : failedBeforeClose ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: not opened, 2: close reported success, 3: no flush noticed the failure";
    EXPECT_LE(fs::file_size(file), 100'000u);
  }
  fs::remove_all(folder);
}

}  // namespace

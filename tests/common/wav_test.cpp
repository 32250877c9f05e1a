#include "common/wav.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// Ten seconds of CD audio (1.7 MB) onto a disk that fills after 100 KB: the writer says so, at the flush
// that crossed the limit or at the latest when it closes, and never reports the file as written.
TEST(WavWriter, AFullDiskIsReportedNotHidden) {
  std::string folder = (fs::temp_directory_path() / "wav-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path file = fs::path(folder) / "full.wav";
  for (auto sizes : {common::WavWriter::Sizes::AfterEveryFlush, common::WavWriter::Sizes::AtClose}) {
    common::WavWriter writer;
    testsupport::FileSizeLimit disk(100'000);
    ASSERT_TRUE(writer.open(file, 44100, 2, sizes));
    const std::vector<int16_t> second(2 * 44100, 1000);
    for (int i = 0; i < 10; ++i) {
      writer.append(second);
      writer.flush();
    }
    EXPECT_TRUE(writer.failed()) << "no flush noticed the failure";
    EXPECT_FALSE(writer.close());
    EXPECT_LE(fs::file_size(file), 100'000u);
  }
  fs::remove_all(folder);
}

TEST(WavFile, ReadsTruncatedAndOddFilesSafely) {
  std::string error;
  const uint8_t header[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1,   0,   2,   0,   0x44, 0xac, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a',
                            0xff, 0xff, 0xff, 0xff, 0x00, 0x40, 0x00, 0xc0, 0x01};
  auto audio = common::parseWav(header, sizeof header, error);
  ASSERT_TRUE(audio) << error;  // the data chunk claims more than there is: what is there is read
  ASSERT_EQ(audio->left.size(), 1u);
  EXPECT_EQ(audio->left[0], 0.5f);
  EXPECT_EQ(audio->right[0], -0.5f);
  EXPECT_FALSE(common::parseWav(header, 20, error));
  EXPECT_FALSE(common::parseWav(nullptr, 0, error));
}

}  // namespace

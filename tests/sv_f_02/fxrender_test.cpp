// fxrender drives the shipped library over WAV files as the host would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/wav.h"
#include "sv_f_02/fx_test_support.h"

namespace {

namespace fs = std::filesystem;

class FxRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fxrender-test-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A second of a chord with a click, as 16-bit or float stereo.
  std::string writeInput(bool asFloat) {
    common::StereoAudio audio;
    for (int i = 0; i < 44100; ++i) {
      double t = i / 44100.0;
      audio.left.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + (i == 1000 ? 0.5 : 0.0)));
      audio.right.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t)));
    }
    std::string path = (folder_ / (asFloat ? "in-float.wav" : "in.wav")).string();
    EXPECT_TRUE(common::writeWav(path, audio, asFloat));
    return path;
  }

  int render(const std::string& arguments) {
    std::string command = "WAVEDESK_PREFIX=" + (folder_ / "prefix").string() + " " WAVEDESK_BIN_DIR
                          "/fxrender --quiet " + arguments + " > " + (folder_ / "log").string() + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

TEST_F(FxRender, RendersReproduciblyInEveryFormat) {
  const std::string in = writeInput(false);
  const std::string out1 = (folder_ / "a.wav").string(), out2 = (folder_ / "b.wav").string();
  const std::string effects = "-b 300 -p 20=1 -p 1600=1 -p 10=1 -p 1300=0.9 -p 60=1 -p 1900=400 -p 1901=100 ";
  ASSERT_EQ(render(effects + in + " " + out1), 0) << bytes(folder_ / "log");
  ASSERT_EQ(render(effects + in + " " + out2), 0);
  EXPECT_EQ(bytes(out1), bytes(out2));  // the same input and parameters give the same samples

  std::string error;
  auto rendered = common::readWav(out1, error);
  ASSERT_TRUE(rendered) << error;
  EXPECT_FALSE(rendered->floatSamples);
  EXPECT_EQ(rendered->left.size(), 44100u);
  auto original = common::readWav(in, error);
  EXPECT_NE(rendered->left, original->left);

  const std::string floatIn = writeInput(true);
  ASSERT_EQ(render("-b 4096 -p 70=1 -p 2001=1000 " + floatIn + " " + out1), 0) << bytes(folder_ / "log");
  rendered = common::readWav(out1, error);
  ASSERT_TRUE(rendered) << error;
  EXPECT_TRUE(rendered->floatSamples);
  EXPECT_EQ(rendered->right.size(), 44100u);
}

// Through the tool, in odd blocks, the equaliser shapes steady tones as its bands are defined: band 5
// (1100 Hz, Q 4) at gain 0 is a -18 dB peak, band 0 (60 Hz) at gain 1 a +12 dB low shelf. Worked from the
// band formulas: at 1100 Hz both bands together give -17.999 dB, at 30 Hz +11.741 dB.
TEST_F(FxRender, DrivesTheLibraryBlockByBlock) {
  common::StereoAudio tones;
  for (int i = 0; i < 44100; ++i) {
    tones.left.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 1100 * i / 44100.0)));
    tones.right.push_back(static_cast<float>(0.05 * std::sin(2 * M_PI * 30 * i / 44100.0)));
  }
  const std::string in = (folder_ / "tones.wav").string(), out = (folder_ / "eq.wav").string();
  ASSERT_TRUE(common::writeWav(in, tones, true));
  ASSERT_EQ(render("-b 333 -p 10=1 -p 1305=0 -p 1300=1 " + in + " " + out), 0) << bytes(folder_ / "log");
  std::string error;
  auto rendered = common::readWav(out, error);
  ASSERT_TRUE(rendered) << error;
  ASSERT_EQ(rendered->left.size(), 44100u);
  // The last half second: the filters have settled, and it holds whole periods of both tones.
  const auto tail = [](const std::vector<float>& x) { return std::vector<float>(x.begin() + 22050, x.end()); };
  const auto gainDb = [&](const std::vector<float>& after, const std::vector<float>& before, double hz) {
    return fxtest::dB(fxtest::magnitudeAt(tail(after), hz) / fxtest::magnitudeAt(tail(before), hz));
  };
  EXPECT_NEAR(gainDb(rendered->left, tones.left, 1100), -17.999, 0.05);
  EXPECT_NEAR(gainDb(rendered->right, tones.right, 30), 11.741, 0.05);
}

TEST_F(FxRender, RefusesWhatItCannotDo) {
  const std::string in = writeInput(false);
  const std::string out = (folder_ / "x.wav").string();
  EXPECT_EQ(render("-p 10=0.5 " + in + " " + out), 1);  // rejected by the library
  EXPECT_EQ(render("-p 10 " + in + " " + out), 2);      // not ID=VALUE
  EXPECT_EQ(render("-b 0 " + in + " " + out), 2);
  EXPECT_EQ(render(in), 2);
  std::ofstream(folder_ / "junk.wav") << "RIFF....WAVEjunk";
  EXPECT_EQ(render((folder_ / "junk.wav").string() + " " + out), 1);
  EXPECT_FALSE(fs::exists(out));
}

// The output never overwrites the input, whatever name or link leads to it, and a pipe given as input is
// refused without being opened (opening it would wait for a writer for ever).
TEST_F(FxRender, NeverDestroysItsInputNorWaitsOnAPipe) {
  const std::string in = writeInput(false);
  const std::string original = bytes(in);
  fs::create_symlink(in, folder_ / "link.wav");
  fs::create_hard_link(in, folder_ / "hard.wav");
  for (const fs::path& out : {fs::path(in), folder_ / "link.wav", folder_ / "hard.wav", folder_ / "." / "in.wav"}) {
    EXPECT_EQ(render(in + " " + out.string()), 1) << out;
    EXPECT_EQ(bytes(in), original) << out;
  }
  ASSERT_EQ(::mkfifo((folder_ / "pipe.wav").c_str(), 0644), 0);
  const std::string command = "timeout 20 " WAVEDESK_BIN_DIR "/fxrender --quiet " + (folder_ / "pipe.wav").string() +
                              " " + (folder_ / "out.wav").string() + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << "124: it waited on the pipe";
}

}  // namespace

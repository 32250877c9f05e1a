#pragma once
// Helpers of the effect chain tests: responses measured from signals, and a chain in a folder of its own
// with the shipped reverb tables.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "sv_f_02/chain.h"

namespace fxtest {

// The table file the chains read; like the library's, it lives as long as the test program.
inline fx::ReverbTableFile& tableFile() {
  static fx::ReverbTableFile file;
  return file;
}

inline std::unique_ptr<fx::Chain>& currentChain() {
  tableFile();  // made first, so that it outlives the chain that reads it
  static std::unique_ptr<fx::Chain> instance;
  return instance;
}
// The chain the running test drives. Each test gets a new one, as each program that loads the library
// does, so that what one test set never reaches another, whatever order they run in.
inline fx::Chain& chain() {
  std::unique_ptr<fx::Chain>& instance = currentChain();
  if (!instance) instance = std::make_unique<fx::Chain>(tableFile());
  return *instance;
}
class NewChainForEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { currentChain().reset(); }
};
inline const bool kNewChainForEachTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new NewChainForEachTest);
  return true;
}();

inline std::vector<float> impulse(int n, float height = 1.0f) {
  std::vector<float> v(n, 0.0f);
  if (n > 0) v[0] = height;
  return v;
}

// |sum x[n] e^{-j w n}| at a frequency in Hz.
inline double magnitudeAt(const std::vector<float>& x, double hz) {
  const double w = 2 * std::numbers::pi * hz / 44100.0;
  std::complex<double> sum = 0;
  for (size_t n = 0; n < x.size(); ++n) sum += static_cast<double>(x[n]) * std::polar(1.0, -w * n);
  return std::abs(sum);
}

// |B(e^jw) / A(e^jw)| for coefficients in powers of z^-1.
template <typename B, typename A>
double responseAt(const B& b, const A& a, double hz) {
  const double w = 2 * std::numbers::pi * hz / 44100.0;
  std::complex<double> num = 0, den = 0;
  for (size_t k = 0; k < std::size(b); ++k) num += static_cast<double>(b[k]) * std::polar(1.0, -w * k);
  for (size_t k = 0; k < std::size(a); ++k) den += static_cast<double>(a[k]) * std::polar(1.0, -w * k);
  return std::abs(num / den);
}

inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

// A folder of the test's own, current while it lives, holding "constants.dat" with the given text or,
// by default, the shipped tables.
class ConstantsFolder {
 public:
  explicit ConstantsFolder(const std::string* text = nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fx-test-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    if (text != nullptr) {
      write(*text);
    } else {
      std::filesystem::copy_file(FX_CONSTANTS_FILE, folder_ / "constants.dat");
      tableFile().reopen();
    }
  }
  ~ConstantsFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(folder_, ec);
  }
  void write(const std::string& text) {
    FILE* f = std::fopen((folder_ / "constants.dat").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    tableFile().reopen();
  }
  void remove() {
    std::filesystem::remove(folder_ / "constants.dat");
    tableFile().reopen();
  }
  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

inline int set(int id, double value) { return chain().setParameter(id, value); }

// Runs a block through the chain; both channels get their own copy of the input.
inline void run(std::vector<float>& left, std::vector<float>& right) {
  chain().convert(left.data(), right.data(), static_cast<int>(left.size() * 4));
}

}  // namespace fxtest

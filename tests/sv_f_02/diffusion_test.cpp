#include "sv_f_02/diffusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "sv_f_02/random_source.h"

namespace {

fx::WallRecord wallAt(double x, double r) { return {1, 0, 0, x, r}; }

TEST(LineDistances, NeighboursCloserThanAnyOthersMerge) {
  // Parallel walls at 0, 1, 3, 7: pair distances 1, 2, 3, 4, 6, 7.
  auto list = fx::lineDistances({wallAt(0, 1.0), wallAt(1, 0.25), wallAt(3, 0.64), wallAt(7, 0.81)}, 4);
  ASSERT_EQ(list.size(), 4u);
  const double distances[] = {1.5, 3.5, 6, 7};
  const double gains[] = {std::sqrt(0.5 * 0.4), std::sqrt(0.8 * 0.72), 0.45, 0.9};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(list[i].distance, distances[i], 1e-12) << i;
    EXPECT_NEAR(list[i].gain, gains[i], 1e-12) << i;
  }
}

TEST(LineDistances, BoxesAndShortLists) {
  std::vector<fx::WallRecord> box = {{1, 0, 0, 2, 0.9},  {-1, 0, 0, 2, 0.9}, {0, 1, 0, 3, 0.9},
                                     {0, -1, 0, 3, 0.9}, {0, 0, 1, 1, 0.9},  {0, 0, -1, 1, 0.9}};
  auto eight = fx::lineDistances(box, 8);  // 15 pairs, 7 merges
  ASSERT_EQ(eight.size(), 8u);
  for (size_t i = 1; i < eight.size(); ++i) EXPECT_LE(eight[i - 1].distance, eight[i].distance);

  // Three walls give three pairs; a fourth line doubles the shortest.
  auto four = fx::lineDistances({{1, 0, 0, 1, 0.81}, {-1, 0, 0, 1, 0.81}, {0, 1, 0, 3, 0.64}}, 4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_NEAR(four[0].distance, 2.0, 1e-12);
  EXPECT_NEAR(four[1].distance, std::sqrt(10.0), 1e-12);
  EXPECT_NEAR(four[3].distance, 4.0, 1e-12);
  EXPECT_NEAR(four[3].gain, 0.81 * 0.81, 1e-12);

  EXPECT_EQ(fx::lineDistances({}, 4).size(), 4u);  // no pairs at all: silent lines, no endless doubling
}

TEST(SnapToCandidates, ClosestFreeCandidateEarlierWinsTies) {
  const struct {
    std::vector<int> delays;
    std::set<int> candidates;
    std::vector<int> expected;
  } cases[] = {
      {{100, 100}, {97, 101, 103}, {101, 97}},  // 97 and 103 are equally close: the first one scanned
      {{50, 400}, {53, 59, 397}, {53, 397}},
      {{10, 10, 10}, {11}, {11, 0, 0}},  // nothing left: 0
      {{5, 6}, {}, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(fx::snapToCandidates(c.delays, c.candidates), c.expected);
}

// What the test room below must give, worked out by hand. Its walls (d·n in room units): x = ±0.3 (r 0.9),
// y = ±0.4 (r 0.8), z = ±0.15 (r 0.7). The 15 pair distances: 0.3 (z-z, gain 0.7); four of √0.1125 (x-z,
// gain √0.63); four of √0.1825 (y-z, √0.56); four of 0.5 (x-y, √0.72); 0.6 (x-x, 0.9); 0.8 (y-y, 0.8).
// Equal neighbours merge first (nine merges leave six entries), then the closest neighbours:
// 0.3 with √0.1125, then √0.1825 with 0.5. Two lines merge on: the second and third, then the first two.
struct Line {
  double distance, gain;
};
const std::vector<Line> kFourLines = {
    {(0.3 + std::sqrt(0.1125)) / 2, std::sqrt(0.7 * std::sqrt(0.63))},
    {(std::sqrt(0.1825) + 0.5) / 2, std::sqrt(std::sqrt(0.56) * std::sqrt(0.72))},
    {0.6, 0.9},
    {0.8, 0.8}};
std::vector<Line> twoLines() {
  Line middle{(kFourLines[1].distance + 0.6) / 2, std::sqrt(kFourLines[1].gain * 0.9)};
  return {{(kFourLines[0].distance + middle.distance) / 2, std::sqrt(kFourLines[0].gain * middle.gain)}, {0.8, 0.8}};
}

// Everything the network is built from, taken from the test's own figures, never from the object under test.
struct Design {
  std::vector<int> delays;
  std::vector<float> decay;  // a^(d·scale) · γ · reflection gain
  std::vector<float> b, a;   // damping filter
  std::vector<float> matrix;
};

Design designFor(const std::vector<Line>& lines, std::vector<int> delays, int dampingType, double cutoff,
                 std::vector<float> matrix) {
  Design d{std::move(delays), {}, {}, {}, std::move(matrix)};
  for (const Line& line : lines)
    d.decay.push_back(static_cast<float>(std::pow(0.997, line.distance * 10.0) * line.gain * 0.8));
  if (dampingType == 1) {
    const double p = 1 - 4 * cutoff / 44100;
    d.b = {static_cast<float>((1 - p) / 2), static_cast<float>((1 - p) / 2)};
    d.a = {1.0f, static_cast<float>(-p)};
  } else {
    const double k = std::tan(std::numbers::pi * cutoff / 44100), den = k * k + std::sqrt(2.0) * k + 1;
    d.b = {static_cast<float>(k * k / den), static_cast<float>(2 * k * k / den), static_cast<float>(k * k / den)};
    d.a = {1.0f, static_cast<float>(2 * (k * k - 1) / den), static_cast<float>((k * k - std::sqrt(2.0) * k + 1) / den)};
  }
  return d;
}

// The network worked sample by sample straight from its definition. It draws its output weights, its
// rotation angles and its pauses from its own copy of the library's random source, in the order the
// network is defined to draw them.
class ReferenceNetwork {
 public:
  ReferenceNetwork(const Design& design, fx::RandomSource random)
      : random_(random), g_(static_cast<int>(design.delays.size())) {
    b_ = design.b;
    a_ = design.a;
    m_ = design.matrix;
    delay_ = design.delays;
    decay_ = design.decay;
    for (int j = 0; j < g_; ++j) {
      const double r = random_.next() / 32767.0 + 0.5;
      left_.push_back(static_cast<float>(r));
      right_.push_back(static_cast<float>(1 / r));
      const int length = powerOfTwo(std::max<int>(delay_[j], static_cast<int>(b_.size())));
      buffers_.emplace_back(length, 0.0f);
      history_.emplace_back(powerOfTwo(static_cast<int>(b_.size())), 0.0f);
    }
    for (int p = 0; p < g_ / 2; ++p) {
      const double angle = (random_.next() / 32767.0 - 0.5) * 0.05;
      cos_.push_back(static_cast<float>(std::cos(angle)));
      sin_.push_back(static_cast<float>(std::sin(angle)));
    }
    write_.assign(g_, 0);
    hw_ = 0;
    w_.resize(m_.size());
    for (int i = 0; i < g_; ++i)
      for (int k = 0; k < g_; ++k) w_[i * g_ + k] = m_[i * g_ + k] * decay_[i];
    nextM_ = m_;
    nextW_ = w_;
  }

  void step(float x, float& outLeft, float& outRight) {
    if (pause_ > 0) {
      --pause_;
    } else {
      float entry = 0.0f;
      for (int j = r_ & ~1; j <= (r_ | 1); ++j) {
        float inner = 0.0f;
        for (int i = c_ & ~1; i <= (c_ | 1); ++i) inner += m_[j * g_ + i] * rot(i, c_);
        entry += rot(j, r_) * inner;
      }
      nextM_[r_ * g_ + c_] = entry;
      nextW_[r_ * g_ + c_] = entry * decay_[r_];
      if (++c_ == g_) {
        c_ = 0;
        if (++r_ == g_) {
          r_ = 0;
          std::swap(m_, nextM_);
          std::swap(w_, nextW_);
          pause_ = static_cast<int>(std::floor(random_.next() * 1000.0 / 32767 + 0.5));
        }
      }
    }
    std::vector<float> o(g_);
    const int taps = static_cast<int>(b_.size());
    for (int j = 0; j < g_; ++j) {
      const int mask = static_cast<int>(buffers_[j].size()) - 1, hmask = static_cast<int>(history_[j].size()) - 1;
      float ff = 0.0f, fb = 0.0f;
      for (int k = 0; k < taps; ++k) ff += b_[k] * buffers_[j][(write_[j] - delay_[j] - k) & mask];
      for (int k = 1; k < taps; ++k) fb += a_[k] * history_[j][(hw_ - k) & hmask];
      o[j] = (ff - fb) * (1.0f / a_[0]);
      history_[j][hw_] = o[j];
    }
    hw_ = (hw_ + 1) & (static_cast<int>(history_[0].size()) - 1);
    outLeft = outRight = 0.0f;
    for (int j = 0; j < g_; ++j) {
      float mixed = 0.0f;
      for (int k = 0; k < g_; ++k) mixed += w_[j * g_ + k] * o[k];
      const int mask = static_cast<int>(buffers_[j].size()) - 1;
      buffers_[j][write_[j]] = 1.0f * x + mixed;
      write_[j] = (write_[j] + 1) & mask;
      outLeft += left_[j] * o[j];
      outRight += right_[j] * o[j];
    }
  }

 private:
  static int powerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
  }
  float rot(int row, int column) const {
    if (row == column) return cos_[row / 2];
    return row < column ? -sin_[row / 2] : sin_[row / 2];
  }

  fx::RandomSource random_;
  int g_;
  std::vector<float> b_, a_, m_, w_, nextM_, nextW_, decay_, left_, right_, cos_, sin_;
  std::vector<int> delay_, write_;
  std::vector<std::vector<float>> buffers_, history_;
  int hw_ = 0, r_ = 0, c_ = 0, pause_ = 0;
};

fx::ReverbTables smallTables(const std::string& candidates) {
  std::istringstream in(candidates +
                        " 2 2 0.6 -0.8 0.8 0.6 4 0.5 0.5 0.5 0.5 0.5 -0.5 0.5 -0.5 0.5 0.5 -0.5 -0.5 "
                        "0.5 -0.5 -0.5 0.5 box 6 1 0 0 0.3 0.9 -1 0 0 0.3 0.9 0 1 0 0.4 0.8 0 -1 0 0.4 0.8 "
                        "0 0 1 0.15 0.7 0 0 -1 0.15 0.7");
  return *fx::readReverbTables(in);
}
const std::vector<float> kTwoByTwo = {0.6f, -0.8f, 0.8f, 0.6f};
const std::vector<float> kFourByFour = {0.5f, 0.5f,  0.5f,  0.5f, 0.5f, -0.5f, 0.5f,  -0.5f,
                                        0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f};

TEST(LineDistances, TheBoxGivesTheLinesWorkedByHand) {
  fx::ReverbTables tables = smallTables("0");
  const std::vector<Line> two = twoLines();
  for (const auto& expected : {kFourLines, two}) {
    auto list = fx::lineDistances(tables.rooms[0].walls, static_cast<int>(expected.size()));
    ASSERT_EQ(list.size(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
      EXPECT_NEAR(list[m].distance, expected[m].distance, 1e-12) << expected.size() << " lines, line " << m;
      EXPECT_NEAR(list[m].gain, expected[m].gain, 1e-12) << expected.size() << " lines, line " << m;
    }
  }
}

TEST(Diffusion, MatchesTheNetworkWorkedSampleBySample) {
  // Raw delays at 10 m per unit (d·10/340·44100, rounded): four lines 412, 601, 778, 1038; two lines
  // 551, 1038. Snapped in line order to the closest free candidate.
  const struct {
    const char* what;
    std::string candidates;
    int selector;
    int dampingType;
    int blocks;
    Design design;
  } cases[] = {
      {"prime candidates, one-pole damping", "6 53 211 307 401 503 601", 1, 1, 3,
       designFor(kFourLines, {401, 601, 503, 307}, 1, 5000.0, kFourByFour)},
      {"second-order damping", "6 53 211 307 401 503 601", 1, 2, 3,
       designFor(kFourLines, {401, 601, 503, 307}, 2, 5000.0, kFourByFour)},
      {"two lines turn their matrix every few samples", "2 64 128", 0, 1, 3,
       designFor(twoLines(), {128, 64}, 1, 5000.0, kTwoByTwo)},
      {"no candidates: every line reads the slot it is about to overwrite", "0", 1, 1, 2,
       designFor(kFourLines, {0, 0, 0, 0}, 1, 5000.0, kFourByFour)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fx::ReverbTables tables = smallTables(c.candidates);
    fx::DiffusionSettings s{0.997, c.selector, 10.0, 0.8, c.dampingType, 5000.0};
    fx::RandomSource source;
    const fx::RandomSource randomBefore = source;
    fx::cDiffusion net(tables.rooms[0], s, tables, source);
    ReferenceNetwork reference(c.design, randomBefore);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    double loudest = 0;
    for (int block = 0; block < c.blocks; ++block) {
      const int n = block == 0 ? 700 : 3001;
      std::vector<float> mono(n), right(n);
      for (float& v : mono) v = level(random);
      std::vector<float> input = mono;
      net.process(mono.data(), right.data(), n);
      for (int i = 0; i < n; ++i) {
        float l, r;
        reference.step(input[i], l, r);
        ASSERT_NEAR(mono[i], l, 1e-4) << block << ":" << i;
        ASSERT_NEAR(right[i], r, 1e-4) << block << ":" << i;
        loudest = std::max(loudest, static_cast<double>(std::abs(l)));
      }
    }
    EXPECT_GT(loudest, 0.1);  // the comparison saw sound
  }
}

TEST(Diffusion, AfterResetSilentButTheMatrixTurnsOn) {
  fx::ReverbTables tables = smallTables("6 53 211 307 401 503 601");
  fx::RandomSource random;
  fx::cDiffusion net(tables.rooms[0], {1.0, 1, 10.0, 0.9, 1, 6000.0}, tables, random);
  std::vector<float> mono(5000, 0.25f), right(5000);
  net.process(mono.data(), right.data(), 5000);
  const std::vector<float> turned = net.matrix();
  net.reset();
  std::vector<float> silence(3000, 0.0f);
  net.process(silence.data(), right.data(), 3000);
  for (float v : silence) ASSERT_EQ(v, 0.0f);
  EXPECT_NE(net.matrix(), turned);  // it kept turning
  // The turned matrix is still orthogonal: rows of unit length.
  const int g = net.lineCount();
  for (int r = 0; r < g; ++r) {
    double norm = 0;
    for (int k = 0; k < g; ++k) norm += net.matrix()[r * g + k] * net.matrix()[r * g + k];
    EXPECT_NEAR(norm, 1.0, 1e-4);
  }
}

TEST(Diffusion, DelaysAndGainsFollowTheRoom) {
  fx::ReverbTables tables = smallTables("0");
  // Room 0.6 x 0.8 x 0.3 units at 10 m per unit; four lines from the 15 wall pairs.
  fx::RandomSource random;
  fx::cDiffusion net(tables.rooms[0], {0.997, 1, 10.0, 0.8, 1, 5000.0}, tables, random);
  ASSERT_EQ(net.lineCount(), 4);
  // 0.997^(10 d) · γ · 0.8 for the four lines worked out above.
  const float decay[] = {0.5906478f, 0.6286673f, 0.7071368f, 0.6248003f};
  for (int m = 0; m < 4; ++m) {
    EXPECT_NEAR(net.decayGain(m), decay[m], 1e-6) << m;
    EXPECT_EQ(net.delay(m), 0);  // no candidates
    EXPECT_NEAR(net.leftWeight(m) * net.rightWeight(m), 1.0, 1e-6);
    EXPECT_GE(net.leftWeight(m), 0.5f);
    EXPECT_LE(net.leftWeight(m), 1.5f);
  }
}

}  // namespace

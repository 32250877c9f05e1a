/*
 * Builds and runs the late reverb network. The constructor turns the room's wall pairs into line
 * lengths (lineDistances), snaps their sample delays to the table's candidates (snapToCandidates),
 * and sets up per-line decay, output weights, damping filter, delay buffers and the starting
 * matrix. process cuts each block into stretches. For every sample it takes one turnMatrixStep,
 * which builds the next base and working matrices entry by entry and swaps them in when complete.
 * It then calls processStretch, which filters each line's delayed signal, writes the working
 * matrix times those outputs plus the input back into the buffers, and sums weighted outputs into
 * the two channels.
 */
#include "diffusion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "random_source.h"

namespace fx {

namespace {

// Keeps the list in ascending order; an equal distance goes after those already present.
void insertSorted(std::vector<PairEntry>& list, PairEntry entry) {
  auto at = std::upper_bound(list.begin(), list.end(), entry.distance,
                             [](double d, const PairEntry& e) { return d < e.distance; });
  list.insert(at, entry);
}

double randomUnit(RandomSource& random) { return static_cast<double>(random.next()) / RandomSource::kMax; }

}  // namespace

// Each wall stands for the point d times its normal, and a pair's distance is the distance between
// those points; its gain is the geometric mean of the two walls' r. Four walls give six pairs.
std::vector<PairEntry> lineDistances(const std::vector<WallRecord>& walls, int lines) {
  std::vector<PairEntry> list;
  for (size_t i = 0; i < walls.size(); ++i)
    for (size_t j = i + 1; j < walls.size(); ++j) {
      const WallRecord& a = walls[i];
      const WallRecord& b = walls[j];
      const double dx = a.d * a.nx - b.d * b.nx, dy = a.d * a.ny - b.d * b.ny, dz = a.d * a.nz - b.d * b.nz;
      insertSorted(list, {std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(a.r * b.r)});
    }
  // Too many pairs: the two neighbours with the smallest gap become one entry at their midpoint,
  // with the geometric mean of their gains, so the list stays sorted. For {1, 1.1, 3} cut to two
  // lines this gives {1.05, 3}.
  while (static_cast<int>(list.size()) > lines && list.size() >= 2) {
    size_t best = 0;
    for (size_t k = 1; k + 1 < list.size(); ++k)
      if (list[k + 1].distance - list[k].distance < list[best + 1].distance - list[best].distance) best = k;
    PairEntry merged{(list[best].distance + list[best + 1].distance) / 2.0,
                     std::sqrt(list[best].gain * list[best + 1].gain)};
    list[best] = merged;
    list.erase(list.begin() + static_cast<long>(best) + 1);
  }
  // A room of fewer than two walls has no pairs: its lines get no length and no feedback.
  if (list.empty()) list.assign(static_cast<size_t>(std::max(lines, 0)), PairEntry{0.0, 0.0});
  // Too few: k walks the growing list and adds each reached entry at twice its distance with its
  // gain squared. {2} grown to three lines gives {2, 4}, then {2, 4, 8}.
  for (size_t k = 0; static_cast<int>(list.size()) < lines; ++k) {
    const PairEntry reached = list[k];
    insertSorted(list, {2.0 * reached.distance, reached.gain * reached.gain});
  }
  // Trims the single entry the merge loop can leave when lines is 0 or negative.
  list.resize(static_cast<size_t>(std::max(lines, 0)));
  return list;
}

// Greedy in the order of the delays. The set is visited in ascending order and only a strictly
// closer candidate replaces the best, so a tie goes to the smaller one. Delays {100, 101} with
// candidates {99, 102} give {99, 102}; delay 100 with {98, 102} gives 98.
std::vector<int> snapToCandidates(const std::vector<int>& delays, const std::set<int>& candidates) {
  std::vector<int> snapped;
  std::set<int> taken;
  for (int delay : delays) {
    int best = 0;
    bool found = false;
    long long bestDistance = 0;
    for (int candidate : candidates) {
      if (taken.count(candidate)) continue;
      long long distance = std::llabs(static_cast<long long>(candidate) - delay);
      if (!found || distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
        found = true;
      }
    }
    if (found) taken.insert(best);
    snapped.push_back(found ? best : 0);
  }
  return snapped;
}

cDiffusion::cDiffusion(const RoomTable& room, const DiffusionSettings& settings, const ReverbTables& tables,
                       RandomSource& random)
    : random_(random) {
  const int matrixCount = static_cast<int>(tables.matrices.size());
  int matrixIndex;
  // With three matrices, selector 1 gives four lines and matrix 1, and selector 7 gives six lines
  // and matrix 2. With no matrices there are no lines and matrixIndex is -1.
  if (settings.lineSelector >= 0 && settings.lineSelector < matrixCount) {
    lines_ = 2 * settings.lineSelector + 2;
    matrixIndex = settings.lineSelector;
  } else {
    lines_ = 2 * matrixCount;
    matrixIndex = matrixCount - 1;
  }
  const int g = lines_;

  std::vector<PairEntry> entries = lineDistances(room.walls, g);
  std::vector<int> rawDelays(g);
  decay_.resize(g);
  for (int m = 0; m < g; ++m) {
    // The decay is absorption to the power of the path length, times the pair gain and the
    // preset's reflection gain. With absorption 0.9 and a 2 m path that is 0.81 times the gains.
    const double length = entries[m].distance * settings.scale;
    // Far beyond any candidate, so clamping changes no snapped delay but keeps the conversion defined.
    const double samples = std::min(length / RoomTable::kSpeedOfSound * kSampleRate, 1e9);
    rawDelays[m] = static_cast<int>(roundHalfAway(samples));
    decay_[m] = static_cast<float>(std::pow(settings.absorption, length) * entries[m].gain *
                                   settings.reflectionGain);
  }
  delay_ = snapToCandidates(rawDelays, tables.candidates);

  inputGain_.assign(g, 1.0f);
  leftWeight_.resize(g);
  rightWeight_.resize(g);
  for (int m = 0; m < g; ++m) {
    // The right weight is the reciprocal of the left, so their product is 1. A draw of 0.3 gives r
    // 0.8, left 0.8, right 1.25.
    const double r = randomUnit(random_) + 0.5;
    leftWeight_[m] = static_cast<float>(r);
    rightWeight_[m] = static_cast<float>(1.0 / r);
  }

  FilterCoefficients damping = designReverbFilter(settings.dampingType, settings.dampingCutoff);
  dampB_.assign(damping.b.begin(), damping.b.end());
  dampA_.assign(damping.a.begin(), damping.a.end());
  const int taps = static_cast<int>(dampB_.size());

  buffers_.resize(g);
  bufferMask_.resize(g);
  bufferWrite_.assign(g, 0);
  history_.resize(g);
  historyWrite_.assign(g, 0);
  const int historyLength = powerOfTwoAtLeast(taps);
  historyMask_ = historyLength - 1;
  for (int m = 0; m < g; ++m) {
    // A buffer holds at least the line's delay and the filter's taps, rounded up to a power of two
    // so positions wrap with a mask.
    const int length = powerOfTwoAtLeast(std::max(delay_[m], taps));
    buffers_[m].assign(length, 0.0f);
    bufferMask_[m] = length - 1;
    history_[m].assign(historyLength, 0.0f);
  }
  output_.assign(g, 0.0f);
  longestStretch_ = kMaxChunk;
  // Within a stretch, a write at position w + t is read back delay + k samples later. A stretch no
  // longer than the smallest such gap never reads its own writes. Delay 100, three taps and a
  // 128-sample buffer give gaps 100, 101 and 102, so at most 100 samples per stretch.
  for (int m = 0; m < g; ++m)
    for (int k = 0; k < taps; ++k) {
      const int gap = (delay_[m] + k) & bufferMask_[m];
      if (gap != 0) longestStretch_ = std::min(longestStretch_, gap);
    }
  lineOut_.assign(static_cast<size_t>(g) * kMaxChunk, 0.0f);
  mixed_.assign(kMaxChunk, 0.0f);

  cosine_.resize(g / 2);
  sine_.resize(g / 2);
  for (int p = 0; p < g / 2; ++p) {
    // A small angle centred on zero, scaled by 0.05 radians.
    const double angle = (randomUnit(random_) - 0.5) * 0.05;
    cosine_[p] = static_cast<float>(std::cos(angle));
    sine_[p] = static_cast<float>(std::sin(angle));
  }

  base_.assign(static_cast<size_t>(g) * g, 0.0f);
  if (matrixIndex >= 0) base_ = tables.matrices[matrixIndex];
  working_.resize(base_.size());
  // Each row of the working matrix is the base row scaled by the decay of that row's line.
  for (int i = 0; i < g; ++i)
    for (int k = 0; k < g; ++k) working_[i * g + k] = base_[i * g + k] * decay_[i];
  nextBase_.assign(base_.size(), 0.0f);
  nextWorking_.assign(base_.size(), 0.0f);
}

// Only the signal state is cleared; matrices, cursor, pause and write positions carry on.
void cDiffusion::reset() {
  for (auto& buffer : buffers_) std::fill(buffer.begin(), buffer.end(), 0.0f);
  for (auto& history : history_) std::fill(history.begin(), history.end(), 0.0f);
  std::fill(output_.begin(), output_.end(), 0.0f);
}

// Computes one entry of the next matrix per sample. After all g*g entries the new matrices are
// swapped in and a pause of up to about 1000 samples is drawn, during which steps do nothing. With
// four lines, one turn takes 16 samples plus the pause.
void cDiffusion::turnMatrixStep() {
  if (pause_ > 0) {
    --pause_;
    return;
  }
  const int g = lines_;
  const int r = cursorRow_, c = cursorColumn_;
  // Entry (r, c) of B^T M B, B block-diagonal with rows 2p, 2p+1 = [[cos, -sin], [sin, cos]].
  auto rotation = [this](int row, int column) {
    const int p = row / 2;
    if (row == column) return cosine_[p];
    return row < column ? -sine_[p] : sine_[p];
  };
  // B is block-diagonal, so entry (r, c) only involves rows and columns of the two 2x2 pairs
  // holding r and c.
  const int r0 = r & ~1, c0 = c & ~1;
  float entry = 0.0f;
  for (int j = r0; j <= r0 + 1; ++j) {
    float inner = 0.0f;
    for (int i = c0; i <= c0 + 1; ++i) inner += base_[j * g + i] * rotation(i, c);
    entry += rotation(j, r) * inner;
  }
  nextBase_[r * g + c] = entry;
  nextWorking_[r * g + c] = entry * decay_[r];
  if (++cursorColumn_ == g) {
    cursorColumn_ = 0;
    if (++cursorRow_ == g) {
      cursorRow_ = 0;
      base_.swap(nextBase_);
      working_.swap(nextWorking_);
      pause_ = static_cast<int>(roundHalfAway(random_.next() * 1000.0 / RandomSource::kMax));
    }
  }
}

long long cDiffusion::samplesToSwap() const {
  const int g = lines_;
  // Pause 0, four lines, cursor at (3, 3): 0 + 16 - 15 = 1, so the very next step swaps.
  return static_cast<long long>(pause_) + (static_cast<long long>(g) * g - (cursorRow_ * g + cursorColumn_));
}

void cDiffusion::process(float* inOut, float* right, int n) {
  // A network without lines gives silence on both channels.
  if (lines_ == 0) {
    std::fill(inOut, inOut + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  int done = 0;
  while (done < n) {
    // The sample whose matrix step swaps the matrices starts a stretch of its own.
    long long untilSwap = samplesToSwap();
    int m = std::min(n - done, longestStretch_);
    if (untilSwap > 1) m = static_cast<int>(std::min<long long>(m, untilSwap - 1));
    else m = 1;
    for (int t = 0; t < m; ++t) turnMatrixStep();
    processStretch(inOut + done, right + done, m);
    done += m;
  }
}

namespace {
using Lanes = float __attribute__((vector_size(16)));
}  // namespace

template <int Taps>
void cDiffusion::lineOutputs(int m) {
  // Four lines side by side in the lanes of a vector; each lane does its line's own float arithmetic in its
  // own order. The last outputs shift through registers; the histories get them back at the end.
  const int g = lines_;
  // This is a direct-form recursive filter over each line's delayed signal: o = (sum of b[k]
  // x[t-k] minus the sum for k >= 1 of a[k] o[t-k]) / a[0]. Here x is read delay samples behind
  // the write position.
  const float inverseA0 = 1.0f / dampA_[0];
  const int historyMask = historyMask_;
  const int hw = historyWrite_[0];
  static const float kSilence[1] = {0.0f};
  for (int j0 = 0; j0 < g; j0 += 4) {
    const float* buffer[4];
    int mask[4], start[4];
    Lanes previous[Taps] = {};
    for (int lane = 0; lane < 4; ++lane) {
      const int j = j0 + lane;
      const bool real = j < g;
      // Lanes past the last line read a single zero through mask 0 and write into spare; nothing
      // of theirs is stored.
      buffer[lane] = real ? buffers_[j].data() : kSilence;
      mask[lane] = real ? bufferMask_[j] : 0;
      start[lane] = real ? bufferWrite_[j] - delay_[j] : 0;
      for (int k = 1; k < Taps; ++k) previous[k][lane] = real ? history_[j][(hw - k) & historyMask] : 0.0f;
    }
    float* out[4];
    float spare[kMaxChunk];
    for (int lane = 0; lane < 4; ++lane)
      out[lane] = j0 + lane < g ? &lineOut_[static_cast<size_t>(j0 + lane) * kMaxChunk] : spare;
    for (int t = 0; t < m; ++t) {
      Lanes feedForward = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = 0; k < Taps; ++k) {
        const Lanes taken = {buffer[0][(start[0] + t - k) & mask[0]], buffer[1][(start[1] + t - k) & mask[1]],
                             buffer[2][(start[2] + t - k) & mask[2]], buffer[3][(start[3] + t - k) & mask[3]]};
        feedForward += dampB_[k] * taken;
      }
      Lanes feedBack = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int k = 1; k < Taps; ++k) feedBack += dampA_[k] * previous[k];
      const Lanes o = (feedForward - feedBack) * inverseA0;
      for (int k = Taps - 1; k > 1; --k) previous[k] = previous[k - 1];
      if constexpr (Taps > 1) previous[1] = o;
      for (int lane = 0; lane < 4; ++lane) out[lane][t] = o[lane];
    }
    for (int lane = 0; lane < 4 && j0 + lane < g; ++lane) {
      const int j = j0 + lane;
      // Puts the last Taps - 1 outputs where the next stretch will look for them. With one tap,
      // previous holds nothing, so the last output is stored directly.
      const int end = (hw + m) & historyMask;
      if constexpr (Taps > 1) {
        for (int k = 1; k < Taps; ++k) history_[j][(end - k) & historyMask] = previous[k][lane];
      } else {
        history_[j][(end - 1) & historyMask] = out[lane][m - 1];
      }
      output_[j] = out[lane][m - 1];
    }
  }
  for (int j = 0; j < g; ++j) historyWrite_[j] = (hw + m) & historyMask;
}

void cDiffusion::processStretch(float* inOut, float* right, int m) {
  const int g = lines_;
  // Picks the filter length at compile time; the default branch serves every size other than 1 and
  // 2.
  switch (dampB_.size()) {
    case 1: lineOutputs<1>(m); break;
    case 2: lineOutputs<2>(m); break;
    default: lineOutputs<3>(m); break;
  }
  // Line inputs: the working matrix times the outputs, summed in line order for every sample. Four rows
  // and eight samples at a time keep the sums in registers.
  const float* w = working_.data();
  for (int j0 = 0; j0 < g; j0 += 4) {
    const int rows = std::min(4, g - j0);
    // Rows past the last line stay at zero weight and their sums are never stored.
    float weight[4][2 * kMaxMatrices] = {};
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < g; ++k) weight[r][k] = w[(j0 + r) * g + k];
    for (int t0 = 0; t0 < m; t0 += 8) {
      float sum[4][8] = {};
      for (int k = 0; k < g; ++k) {
        const float* out = &lineOut_[static_cast<size_t>(k) * kMaxChunk + t0];
        for (int r = 0; r < 4; ++r)
          for (int t = 0; t < 8; ++t) sum[r][t] += weight[r][k] * out[t];
      }
      // The last group of eight may sum stale entries of lineOut_ past m, still inside kMaxChunk;
      // only the first length samples are written.
      const int length = std::min(8, m - t0);
      for (int r = 0; r < rows; ++r) {
        const int j = j0 + r;
        float* buffer = buffers_[j].data();
        const int mask = bufferMask_[j];
        const int write = bufferWrite_[j] + t0;
        const float gain = inputGain_[j];
        // The line input is the gain-scaled mono input plus the feedback row. It lands at the
        // write position and is read delay samples later.
        for (int t = 0; t < length; ++t) buffer[(write + t) & mask] = gain * inOut[t0 + t] + sum[r][t];
      }
    }
  }
  // Positions advance only after all rows have written, so every row in the stretch started from
  // the same position.
  for (int j = 0; j < g; ++j) bufferWrite_[j] = (bufferWrite_[j] + m) & bufferMask_[j];
  // The two outputs, summed in line order.
  std::fill(inOut, inOut + m, 0.0f);
  std::fill(right, right + m, 0.0f);
  for (int j = 0; j < g; ++j) {
    const float* out = &lineOut_[static_cast<size_t>(j) * kMaxChunk];
    const float wl = leftWeight_[j], wr = rightWeight_[j];
    for (int t = 0; t < m; ++t) {
      inOut[t] += wl * out[t];
      right[t] += wr * out[t];
    }
  }
}

}  // namespace fx

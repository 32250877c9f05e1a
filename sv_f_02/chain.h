#pragma once
// The effect chain: eight switchable stages and a soft clipper over stereo blocks of 32-bit floats at
// 44100 Hz, in place.
//
// Signal flow of one block (a stage switched off passes it on untouched; its switch id in brackets):
//
//   in -> comb delay [50] -> tone shaper [70] -> filter sweep [40] -> echo [60] -> resonant filter [80]
//      -> room reverb [20] -> equaliser [10] -> stereo widener [30] -> soft clipper (always) -> out
//
// The filter sweep and the room reverb work through the chain's two scratch arrays of the Init size; a
// longer block runs as pieces of that size. The soft clipper keeps every sample strictly inside (-1, +1).
//
// Parameters: a double per id (the table in parameters.cpp decodes them and says what each does):
//
//   10 20 30 40 50 60 70 80  stage switches, exactly 0 or 1; Init switches every stage off
//   1000                     equaliser band count, 0 < v <= 30
//   1100 + i  (i 0 ... 29)   band frequency in Hz, v > 0
//   1200 + i                 band width, 0 < v <= 1
//   1300 + i                 band gain, 0 <= v <= 1 (0.5 is 0 dB)
//   1400                     filter sweep moving, 0 or 1
//   1401 ... 1404            sweep lowest and highest cutoff (Hz), period (s), an unused setting; v > 0
//   1500                     stereo widener amount, 0 <= v <= 1000
//   1600                     room reverb preset, 0 <= v <= 4
//   1700 ... 1703            resonant filter cutoff, resonance, drive, wet share   controls: any v,
//   1800 1801                comb delay wet share, time                            c = v / 1000 clamped
//   1900 1901 1902           echo wet share, time, feedback                        to 0 ... 1; Init sets
//   2000 2001                tone shaper smoothing, drive                          them to 0
//
// The band count, the widener amount and the preset are truncated toward zero. Any other id, or a value
// outside its range, is refused and changes nothing. The switches and controls start over at every Init;
// the rest keeps its value for as long as the chain lives.

#include <array>
#include <tuple>
#include <vector>

#include "delays.h"
#include "drive_stages.h"
#include "equaliser.h"
#include "filter_sweep.h"
#include "random_source.h"
#include "reverb.h"
#include "reverb_tables.h"
#include "stage.h"

namespace fx {

// Results of Init and of setting a parameter.
inline constexpr int kDone = 0;
inline constexpr int kRefused = -1;

// The stages in processing order.
using Stages = std::tuple<CombStage, ToneShaperStage, SweepStage, EchoStage, ResonantStage, ReverbStage,
                          Equaliser, WidenerStage>;

class Chain {
 public:
  // The reverb's tables are read from `tables` whenever the reverb is built; it outlives the chain.
  explicit Chain(ReverbTableFile& tables);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // Scratch arrays and every stage for blocks of n samples per channel; every stage switched off.
  // kRefused for n <= 0 (nothing changes) or when the reverb tables cannot be read (the chain is closed).
  int init(int samplesPerChannel);
  int setParameter(int id, double value);
  // Both channels in place; `byteCount` is four bytes per sample of one channel, and is returned as it is.
  int convert(float* left, float* right, int byteCount);
  // Clears the tails of every stage but the tone shaper and the resonant filter.
  int reset();
  // Frees the scratch arrays, the reverb, the widener and the sweep's filters; settings stay.
  int close();

  template <typename S>
  S& stage() {
    return std::get<S>(stages_);
  }
  template <typename S>
  const S& stage() const {
    return std::get<S>(stages_);
  }
  int blockSize() const { return blockSize_; }

 private:
  void runStages(float* left, float* right, int n);

  ReverbTableFile& tables_;
  RandomSource random_;
  Stages stages_;
  std::array<Stage*, std::tuple_size_v<Stages>> order_;
  int blockSize_ = 0;
  std::vector<float> scratchLeft_;
  std::vector<float> scratchRight_;
  cSoftClip clipper_;
};

}  // namespace fx

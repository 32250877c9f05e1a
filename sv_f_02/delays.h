#pragma once
// The interpolated feedback delay of the comb delay and the echo, and the stereo widener; the three stages
// built from them.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "processor.h"
#include "stage.h"

namespace fx {

class cFeedbackDelay {
 public:
  // A buffer of the power of two above `length`; the delay starts at its longest.
  void setUp(int length);
  // Zeros the buffer; position, delay, wet share and the last delayed value stay.
  void clear();
  void process(float* samples, int n);
  // Both channels' delays in one loop; the same results as two calls.
  static void processPair(cFeedbackDelay& left, float* leftSamples, cFeedbackDelay& right, float* rightSamples,
                          int n);

  void setDelayTarget(float samples) { delayTarget_ = samples; }
  void setWetTarget(float share) { wetTarget_ = share; }
  void setFeedback(float feedback) { feedback_ = feedback; }
  int mask() const { return mask_; }
  float delay() const { return delay_; }
  float wet() const { return wet_; }

 private:
  struct Runner;
  std::vector<float> buffer_;
  int mask_ = 0;
  int write_ = 0;
  float delayTarget_ = 0.0f;
  float delay_ = 0.0f;
  float wetTarget_ = 0.0f;
  float wet_ = 0.0f;
  float feedback_ = 0.0f;
  float lastDelayed_ = 0.0f;
};

// Mid plus the side signal of 44 frames before, weighted by the widener amount.
class cStereowide : public cProcessor {
 public:
  static constexpr int kFrames = 44;

  cStereowide() { reset(); }
  std::string name() const override { return "cStereowide<float>"; }
  void reset() override;
  void process(float* left, float* right, int n, int amount);

 private:
  float gain_ = 1.0f;
  float pastLeft_[kFrames];
  float pastRight_[kFrames];
  int oldest_ = 0;
};

// A feedback delay per channel, both steered alike.
class DelayPairStage : public Stage {
 public:
  bool prepare(const StageSetup&) override {
    for (cFeedbackDelay& line : lines_) line.setUp(length_);
    return true;
  }
  void process(float* left, float* right, int n) override {
    cFeedbackDelay::processPair(lines_[0], left, lines_[1], right, n);
  }
  void reset() override {
    for (cFeedbackDelay& line : lines_) line.clear();
  }

  // Controls, c in 0 ... 1.
  void setWet(float c) {
    for (cFeedbackDelay& line : lines_) line.setWetTarget(static_cast<float>(c * 0.7));
  }
  void setDelay(float c) {
    for (cFeedbackDelay& line : lines_) line.setDelayTarget(c * static_cast<float>(line.mask() - 1));
  }
  const cFeedbackDelay& line(int channel) const { return lines_[channel]; }

 protected:
  explicit DelayPairStage(int length) : length_(length) {}

  std::array<cFeedbackDelay, 2> lines_;

 private:
  int length_;
};

// Up to 1022 samples with a fixed feedback; its tail outlives its switch.
class CombStage : public DelayPairStage {
 public:
  CombStage() : DelayPairStage(555) {}
  bool prepare(const StageSetup& setup) override {
    DelayPairStage::prepare(setup);
    for (cFeedbackDelay& line : lines_) line.setFeedback(0.8f);
    return true;
  }
};

// Up to 32766 samples with a feedback of its own; switching it off silences it.
class EchoStage : public DelayPairStage {
 public:
  EchoStage() : DelayPairStage(22050) {}
  void switchedOff() override { reset(); }
  void setFeedback(float c) {
    for (cFeedbackDelay& line : lines_) line.setFeedback(static_cast<float>(c * 0.8));
  }
};

class WidenerStage : public Stage {
 public:
  bool prepare(const StageSetup&) override {
    widener_ = std::make_unique<cStereowide>();
    return true;
  }
  void process(float* left, float* right, int n) override {
    if (widener_) widener_->process(left, right, n, amount_);
  }
  void reset() override {
    if (widener_) widener_->reset();
  }
  void switchedOff() override { reset(); }
  void release() override { widener_.reset(); }

  int amount() const { return amount_; }  // 0 ... 1000
  void setAmount(int amount) { amount_ = amount; }

 private:
  std::unique_ptr<cStereowide> widener_;
  int amount_ = 0;
};

}  // namespace fx

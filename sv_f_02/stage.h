#pragma once
// What every switchable stage of the chain is to the chain: set up by Init, run over one block at a time,
// cleared by RReset, told when its switch goes off, and given back its memory by Close.

#include "random_source.h"

namespace fx {

class ReverbTableFile;

// What Init hands to every stage. Only the filter sweep and the reverb use the scratch arrays, only the
// reverb the random source and the table file.
struct StageSetup {
  int blockSize;  // no block is longer
  float* scratchLeft;
  float* scratchRight;
  RandomSource& random;
  ReverbTableFile& tables;
};

class Stage {
 public:
  virtual ~Stage() = default;

  // Init: buffers, filters and tables for blocks of up to setup.blockSize samples, settings kept. False
  // when the stage cannot run at all (its tables could not be read); allocation failures throw.
  virtual bool prepare(const StageSetup& setup) = 0;
  // One block of n samples per channel, in place.
  virtual void process(float* left, float* right, int n) = 0;
  // RReset: clears the tails the stage keeps.
  virtual void reset() = 0;
  // The switch went to 0.
  virtual void switchedOff() {}
  // Close: frees what prepare built; settings stay.
  virtual void release() {}

  bool on() const { return on_; }
  void setOn(bool on) {
    on_ = on;
    if (!on) switchedOff();
  }

 private:
  bool on_ = false;
};

}  // namespace fx

#include "chain.h"

#include <algorithm>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "parameters.h"

namespace fx {

namespace {

// Decaying tails would otherwise pass through denormal numbers, which cost many times the work of normal
// ones and are far below anything audible: during a block they count as zero. The caller's floating-point
// mode is restored afterwards.
class FlushDenormals {
 public:
#if defined(__SSE__)
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }  // flush-to-zero, denormals-are-zero
  ~FlushDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#endif
};

}  // namespace

Chain::Chain(ReverbTableFile& tables) : tables_(tables) {
  std::apply([this](auto&... stage) { order_ = {&stage...}; }, stages_);
}

int Chain::init(int samplesPerChannel) {
  if (samplesPerChannel <= 0) return kRefused;
  try {
    scratchLeft_.assign(samplesPerChannel, 0.0f);
    scratchRight_.assign(samplesPerChannel, 0.0f);
    blockSize_ = samplesPerChannel;
    const StageSetup setup{samplesPerChannel, scratchLeft_.data(), scratchRight_.data(), random_, tables_};
    for (Stage* stage : order_) {
      if (!stage->prepare(setup)) {
        close();
        return kRefused;
      }
    }
  } catch (const std::bad_alloc&) {
    close();
    return kRefused;
  }
  for (const Parameter& p : parameterTable())
    if (p.lifetime == Lifetime::kSetByInit) setParameter(p.id, p.initial);
  return kDone;
}

int Chain::setParameter(int id, double value) {
  const Parameter* parameter = findParameter(id);
  if (parameter == nullptr) return kRefused;
  const std::optional<double> accepted = acceptedValue(*parameter, value);
  if (!accepted) return kRefused;
  parameter->set(*this, id - parameter->id, *accepted);
  return kDone;
}

void Chain::runStages(float* left, float* right, int n) {
  for (Stage* stage : order_)
    if (stage->on()) stage->process(left, right, n);
  clipper_.process(left, n);
  clipper_.process(right, n);
}

int Chain::convert(float* left, float* right, int byteCount) {
  const int samples = byteCount >> 2;
  if (samples <= 0 || left == nullptr || right == nullptr || blockSize_ <= 0) return byteCount;
  FlushDenormals flush;
  // A block longer than Init was told is run as consecutive blocks of that size, so the scratch arrays
  // are never overrun.
  for (int start = 0; start < samples; start += blockSize_) {
    const int n = std::min(blockSize_, samples - start);
    runStages(left + start, right + start, n);
  }
  return byteCount;
}

int Chain::reset() {
  for (Stage* stage : order_) stage->reset();
  return kDone;
}

int Chain::close() {
  std::vector<float>().swap(scratchLeft_);
  std::vector<float>().swap(scratchRight_);
  blockSize_ = 0;
  for (Stage* stage : order_) stage->release();
  return kDone;
}

}  // namespace fx

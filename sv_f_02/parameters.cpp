#include "parameters.h"

#include <algorithm>
#include <cfloat>

#include "chain.h"

namespace fx {

namespace {

template <typename S>
void setSwitch(Chain& chain, int, double value) {
  chain.stage<S>().setOn(value == 1.0);
}

template <typename S, auto Control>
void setControl(Chain& chain, int, double c) {
  (chain.stage<S>().*Control)(static_cast<float>(c));
}

// Keeps a positive setting a finite, normal, positive float, so no later logarithm or division meets 0 or
// inf (a denormal would count as 0 while Konvert flushes them).
float positiveFloat(double value) {
  return static_cast<float>(std::clamp(value, static_cast<double>(FLT_MIN), static_cast<double>(FLT_MAX)));
}

// A band value equal to the stored one changes nothing, so the band keeps the coefficients (and the role)
// it was computed with.
template <float (Equaliser::*Get)(int) const, void (Equaliser::*Set)(int, float)>
void setBand(Chain& chain, int band, double value) {
  Equaliser& eq = chain.stage<Equaliser>();
  if (static_cast<double>((eq.*Get)(band)) == value) return;
  (eq.*Set)(band, static_cast<float>(std::min(value, static_cast<double>(FLT_MAX))));
}

template <float SweepSettings::*Setting>
void setSweep(Chain& chain, int, double value) {
  chain.stage<SweepStage>().change([&](SweepSettings& s) { s.*Setting = positiveFloat(value); });
}

constexpr double kNone = 0.0;
using Setter = void (*)(Chain&, int, double);

// A stage's switch: off after every Init.
constexpr Parameter onOff(int id, const char* stage, Setter set) {
  return {id, 1, Accepts::kSwitch, kNone, 0, Lifetime::kSetByInit, stage, set};
}
// A control: any value, c = 0 after every Init; it sets the left and the right object of its stage alike.
constexpr Parameter control(int id, const char* stage, Setter set) {
  return {id, 1, Accepts::kControl, kNone, 0, Lifetime::kSetByInit, stage, set};
}
// A sweep setting above 0, kept; a change rebuilds the sweep's filters, the phase running on.
constexpr Parameter sweepSetting(int id, double initial, Setter set) {
  return {id, 1, Accepts::kAboveZero, kNone, initial, Lifetime::kKept, "filter sweep", set};
}

const Parameter kTable[] = {
    onOff(10, "equaliser", setSwitch<Equaliser>),
    onOff(20, "room reverb", setSwitch<ReverbStage>),
    onOff(30, "stereo widener", setSwitch<WidenerStage>),
    onOff(40, "filter sweep", setSwitch<SweepStage>),
    onOff(50, "comb delay", setSwitch<CombStage>),
    onOff(60, "echo", setSwitch<EchoStage>),
    onOff(70, "tone shaper", setSwitch<ToneShaperStage>),
    onOff(80, "resonant filter", setSwitch<ResonantStage>),

    // id, count, accepts, limit, initial, lifetime, stage, setter
    // Band count, truncated; stored only: a host that changes it sends the bands' values afterwards.
    {1000, 1, Accepts::kAboveZeroUpTo, Equaliser::kMaxBands, 10, Lifetime::kKept, "equaliser",
     [](Chain& c, int, double v) { c.stage<Equaliser>().setBandCount(static_cast<int>(v)); }},
    // Band i: frequency in Hz (bands 0 ... 9 start at 60, 80, 160, 320, 640, 1100, 2200, 4500, 9000 and
    // 12000, the others at 0), width (a peak's Q is 1 / width), gain (0.5 is 0 dB). A change recomputes
    // the band.
    {1100, Equaliser::kMaxBands, Accepts::kAboveZero, kNone, 0, Lifetime::kKept, "equaliser",
     setBand<&Equaliser::frequency, &Equaliser::setFrequency>},
    {1200, Equaliser::kMaxBands, Accepts::kAboveZeroUpTo, 1, 0.25, Lifetime::kKept, "equaliser",
     setBand<&Equaliser::width, &Equaliser::setWidth>},
    {1300, Equaliser::kMaxBands, Accepts::kZeroUpTo, 1, 0.5, Lifetime::kKept, "equaliser",
     setBand<&Equaliser::gain, &Equaliser::setGain>},

    // Sweep moving (1) or frozen (0); lowest and highest cutoff in Hz, period in seconds, and a setting the
    // host keeps that nothing reads.
    {1400, 1, Accepts::kSwitch, kNone, 1, Lifetime::kKept, "filter sweep",
     [](Chain& c, int, double v) {
       c.stage<SweepStage>().change([&](SweepSettings& s) { s.moving = static_cast<float>(v); });
     }},
    sweepSetting(1401, 2500, setSweep<&SweepSettings::lowest>),
    sweepSetting(1402, 10000, setSweep<&SweepSettings::highest>),
    sweepSetting(1403, 10, setSweep<&SweepSettings::period>),
    sweepSetting(1404, 2500, setSweep<&SweepSettings::unused>),

    // Widener amount, truncated.
    {1500, 1, Accepts::kZeroUpTo, 1000, 0, Lifetime::kKept, "stereo widener",
     [](Chain& c, int, double v) { c.stage<WidenerStage>().setAmount(static_cast<int>(v)); }},
    // Reverb preset, truncated, applied at once; Init applies preset 0 when it prepares the reverb.
    {1600, 1, Accepts::kZeroUpTo, kPresetCount - 1, 0, Lifetime::kAction, "room reverb",
     [](Chain& c, int, double v) { c.stage<ReverbStage>().applyPreset(static_cast<int>(v)); }},

    // Resonant filter: cutoff c x 16383 (a row of its design table), feedback c x 0.7, drive c x 32 + 0.2,
    // wet share c.
    control(1700, "resonant filter", setControl<ResonantStage, &ResonantStage::setCutoff>),
    control(1701, "resonant filter", setControl<ResonantStage, &ResonantStage::setResonance>),
    control(1702, "resonant filter", setControl<ResonantStage, &ResonantStage::setDrive>),
    control(1703, "resonant filter", setControl<ResonantStage, &ResonantStage::setWet>),
    // Comb delay: wet share c x 0.7, time c x 1022 samples.
    control(1800, "comb delay", setControl<CombStage, &CombStage::setWet>),
    control(1801, "comb delay", setControl<CombStage, &CombStage::setDelay>),
    // Echo: wet share c x 0.7, time c x 32766 samples, feedback c x 0.8.
    control(1900, "echo", setControl<EchoStage, &EchoStage::setWet>),
    control(1901, "echo", setControl<EchoStage, &EchoStage::setDelay>),
    control(1902, "echo", setControl<EchoStage, &EchoStage::setFeedback>),
    // Tone shaper: smoothing coefficient c² x 0.99 + 0.01, drive c x 14 + 0.1.
    control(2000, "tone shaper", setControl<ToneShaperStage, &ToneShaperStage::setSmoothing>),
    control(2001, "tone shaper", setControl<ToneShaperStage, &ToneShaperStage::setDrive>),
};

// A control value: any number, scaled to 0 ... 1; NaN counts as 0.
float control(double value) {
  float c = static_cast<float>(value * 0.001);
  if (!(c > 0.0f)) return 0.0f;
  return c > 1.0f ? 1.0f : c;
}

}  // namespace

std::span<const Parameter> parameterTable() { return kTable; }

const Parameter* findParameter(int id) {
  for (const Parameter& p : kTable)
    if (id >= p.id && id < p.id + p.count) return &p;
  return nullptr;
}

std::optional<double> acceptedValue(const Parameter& p, double value) {
  bool accepted = false;
  switch (p.accepts) {
    case Accepts::kSwitch: accepted = value == 0.0 || value == 1.0; break;
    case Accepts::kControl: return control(value);
    case Accepts::kAboveZero: accepted = value > 0.0; break;
    case Accepts::kAboveZeroUpTo: accepted = value > 0.0 && value <= p.limit; break;
    case Accepts::kZeroUpTo: accepted = value >= 0.0 && value <= p.limit; break;
  }
  if (!accepted) return std::nullopt;
  return value;
}

}  // namespace fx

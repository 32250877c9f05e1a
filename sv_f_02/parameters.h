#pragma once
// The parameter ids of the chain: what each accepts, its value before any change, the stage it steers and
// how. The table itself, in parameters.cpp, is the reference for the ids.

#include <optional>
#include <span>

namespace fx {

class Chain;

enum class Accepts {
  kSwitch,         // exactly 0 or 1 (-0 counts as 0)
  kControl,        // anything: v / 1000 clamped to 0 ... 1 (NaN counts as 0) is what the stage gets
  kAboveZero,      // 0 < v
  kAboveZeroUpTo,  // 0 < v <= limit
  kZeroUpTo,       // 0 <= v <= limit
};

enum class Lifetime {
  kKept,       // keeps its value across Close and a later Init, for as long as the chain lives
  kSetByInit,  // every Init gives it its initial value again
  kAction,     // nothing is stored: the value is acted on at once
};

struct Parameter {
  int id;     // the first id of the entry
  int count;  // consecutive ids: one per equaliser band, else 1
  Accepts accepts;
  double limit;  // of kAboveZeroUpTo and kZeroUpTo
  double initial;
  Lifetime lifetime;
  const char* stage;
  // Hands an accepted value (a control's scaled one) to the stage; `index` counts from the entry's id.
  void (*set)(Chain& chain, int index, double value);
};

std::span<const Parameter> parameterTable();

// The entry that holds the id, or nullptr for an unknown id.
const Parameter* findParameter(int id);

// The value as the stage gets it, or nothing when the entry refuses it.
std::optional<double> acceptedValue(const Parameter& parameter, double value);

}  // namespace fx

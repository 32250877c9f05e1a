/*
 * Models a room reverb from preset rows and room tables. applyPreset writes a preset's values into
 * one room table, places the speakers and builds the parts: early reflection taps from mirror
 * images of each speaker in every wall, a direct 3D pan per speaker, the late diffusion network,
 * and the early and late filters. process then runs the direct paths into the scratch arrays, adds
 * the filtered early reflections, feeds their mono mean to the late network and scales the result
 * into the caller's buffers. ReverbStage reads the tables once, applies preset 0 and reserves the
 * work arrays before any block.
 */
#include "reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "room_geometry.h"

namespace fx {

// Out-of-range numbers take the nearest preset, so 7 gives preset 4 and -1 gives preset 0.
const ReverbPreset& reverbPreset(int number) {
  // absorption, line selector, room, scale, reflection gain, late filter type and cutoff, early filter type
  // and cutoff, damping type and cutoff, listener x y z, facing, speaker distance, direction, spacing, gain
  static const ReverbPreset kPresets[kPresetCount] = {
      {1, 3, 1, 10, 0.9f, 0, 500, 1, 16000, 1, 6200, 0.2f, 0.1f, 0.15f, -0.8f, 2, -0.8f, 0.5f, 2.4f},
      {0.997f, 3, 5, 17, 0.8f, 0, 8300, 1, 12000, 1, 4200, -0.01f, 0.18f, -0.1f, -0.2f, 1, -0.2f, 2, 1.1f},
      {1, 1, 0, 10, 0.9f, 0, 500, 1, 16000, 1, 6200, 0.2f, 0.1f, 0.15f, -0.8f, 1, -0.8f, 1, 0.9f},
      {0.997f, 3, 0, 4, 0.54f, 0, 8300, 1, 13000, 1, 2900, -0.01f, 0.08f, -0.1f, -0.2f, 4.5f, -0.2f, 1, 0.8f},
      {0.997f, 3, 5, 13, 0.8f, 0, 8300, 1, 12000, 1, 4200, -0.02f, 0.18f, -0.1f, -0.2f, 1, -0.5f, 3, 1.7f},
  };
  return kPresets[std::clamp(number, 0, kPresetCount - 1)];
}

// Only a reference to the random source is held, so the caller must keep it alive.
cReverb::cReverb(ReverbTables tables, RandomSource& random) : tables_(std::move(tables)), random_(random) {}

// The early reflections and the late network exist only after applyPreset, hence the null checks.
void cReverb::reset() {
  if (early_) early_->reset();
  if (late_) late_->reset();
  for (cFilterLine& f : earlyFilter_) f.reset();
  for (cFilterLine& f : lateFilter_) f.reset();
  for (cPan3D& p : direct_) p.reset();
}

namespace {

// Tap delay and gain of one image source heard by both ears.
void imageTaps(const Vec3& image, const Vec3& listener, const RoomTable& room, double wallFactor,
               int& delayLeft, float& gainLeft, int& delayRight, float& gainRight) {
  const Vec3 offset{image.x - listener.x, image.y - listener.y, image.z - listener.z};
  const double dist = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  std::array<EarPath, 2> paths = earPaths(imageAzimuth(offset, room.facing), dist);
  auto tap = [&](const EarPath& path, int& delay, float& gain) {
    const double length = path.length;
    const double seconds = length / RoomTable::kSpeedOfSound;
    // The 0.1 keeps the gain finite for a zero-length path. For length 2 and absorption 0.997,
    // gamma is 0.994 / 4.1 ≈ 0.242.
    const double gamma = std::pow(room.absorption, length) / (length * length + 0.1);
    // The delay is capped at eight times the largest candidate delay.
    delay = static_cast<int>(std::min<long long>(roundHalfAway(seconds * kSampleRate), kMaxCandidateDelay * 8LL));
    gain = static_cast<float>(wallFactor * room.reflectionGain * gamma);
  };
  tap(paths[0], delayLeft, gainLeft);
  tap(paths[1], delayRight, gainRight);
}

}  // namespace

void cReverb::applyPreset(int number) {
  const ReverbPreset& p = reverbPreset(number);
  const int roomNumber = static_cast<int>(p[2]);
  // A room number beyond the table takes the last room. readReverbTables guarantees at least one
  // room. The room's fields are overwritten in the reverb's own copy of the tables on every call.
  RoomTable& room = tables_.rooms[std::min<size_t>(roomNumber, tables_.rooms.size() - 1)];
  room.scale = p[3];
  room.reflectionGain = p[4];
  room.absorption = p[0];
  room.listener[0] = p[11];
  room.listener[1] = p[12];
  room.listener[2] = p[13];
  room.facing = p[14];
  room.speakerDistance = p[15];
  room.speakerDirection = p[16];
  room.speakerSpacing = p[17];

  const Placement place = placeSpeakers(room);
  std::vector<cEarlyReflections::Tap> taps;
  // Each wall gives one tap of four delay and gain pairs: entries 0 and 1 are the left speaker's
  // image on the two ear paths, and 2 and 3 are the right speaker's.
  for (const WallRecord& wall : room.walls) {
    cEarlyReflections::Tap tap;
    const Vec3 leftImage = mirror(place.leftSpeaker, wall, room.scale);
    const Vec3 rightImage = mirror(place.rightSpeaker, wall, room.scale);
    imageTaps(leftImage, place.listener, room, wall.r, tap.delay[0], tap.gain[0], tap.delay[1], tap.gain[1]);
    imageTaps(rightImage, place.listener, room, wall.r, tap.delay[2], tap.gain[2], tap.delay[3], tap.gain[3]);
    taps.push_back(tap);
  }
  // A fresh object replaces the old reflections, so their history starts empty.
  early_ = std::make_unique<cEarlyReflections>(std::move(taps));

  const Vec3* speakers[2] = {&place.leftSpeaker, &place.rightSpeaker};
  for (int s = 0; s < 2; ++s) {
    const double dx = speakers[s]->x - place.listener.x;
    const double dy = speakers[s]->y - place.listener.y;
    // A speaker straight ahead on +y has atan2 = pi/2, so its azimuth is -facing, wrapped.
    const double azimuth = wrapAngle(std::numbers::pi / 2 - std::atan2(dy, dx) - room.facing);
    direct_[s].configure(azimuth, std::sqrt(dx * dx + dy * dy));
  }

  DiffusionSettings late;
  late.absorption = p[0];
  late.lineSelector = static_cast<int>(p[1]);
  late.scale = p[3];
  late.reflectionGain = p[4];
  late.dampingType = static_cast<int>(p[9]);
  late.dampingCutoff = p[10];
  // The network is built after the room fields above are written, so it sees this preset's room.
  late_ = std::make_unique<cDiffusion>(room, late, tables_, random_);

  // Fresh filter lines drop the old history before the new design is set.
  for (cFilterLine& f : earlyFilter_) {
    f = cFilterLine();
    f.setCoefficients(designReverbFilter(static_cast<int>(p[7]), p[8]));
  }
  for (cFilterLine& f : lateFilter_) {
    f = cFilterLine();
    f.setCoefficients(designReverbFilter(static_cast<int>(p[5]), p[6]));
  }
  outputGain_ = p[18];
}

bool ReverbStage::prepare(const StageSetup& setup) {
  scratchLeft_ = setup.scratchLeft;
  scratchRight_ = setup.scratchRight;
  // Tables are read only while no reverb exists, so the file is read once until release. A failed
  // read makes prepare fail.
  if (!reverb_) {
    std::optional<ReverbTables> tables = setup.tables.read();
    if (!tables) return false;
    reverb_ = std::make_unique<cReverb>(std::move(*tables), setup.random);
  }
  // Every prepare applies preset 0, whatever preset was chosen before.
  reverb_->applyPreset(0);
  reverb_->reserve(setup.blockSize);
  return true;
}

// The arrays only grow, so a smaller block never reallocates.
void cReverb::reserve(int samples) {
  if (samples > static_cast<int>(workLeft_.size())) {
    workLeft_.resize(samples);
    workRight_.resize(samples);
  }
}

void cReverb::process(float* left, float* right, float* scratchLeft, float* scratchRight, int n) {
  // Only a caller that skipped reserve() pays for growing here.
  reserve(n);
  float* workLeft = workLeft_.data();
  float* workRight = workRight_.data();

  cPan3D::processBoth(direct_[0], left, direct_[1], right, scratchLeft, scratchRight, n);

  early_->process(left, right, workLeft, workRight, n);
  cFilterLine::processPair({&earlyFilter_[0], workLeft, workLeft, 0, 1.0, false},
                           {&earlyFilter_[1], workRight, workRight, 0, 1.0, false}, n);
  for (int i = 0; i < n; ++i) {
    scratchLeft[i] += workLeft[i];
    scratchRight[i] += workRight[i];
    // The late network gets the mean of both early channels, so 0.4 and 0.2 give 0.3.
    workLeft[i] = (workLeft[i] + workRight[i]) * 0.5f;
  }

  late_->process(workLeft, workRight, n);
  cFilterLine::processPair({&lateFilter_[0], workLeft, scratchLeft, 0, 1.0, true},
                           {&lateFilter_[1], workRight, scratchRight, 0, 1.0, true}, n);

  const float gain = outputGain_;
  // The input samples are replaced entirely, so the output is fully wet.
  for (int i = 0; i < n; ++i) {
    left[i] = gain * scratchLeft[i];
    right[i] = gain * scratchRight[i];
  }
}

}  // namespace fx

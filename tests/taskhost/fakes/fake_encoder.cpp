// An MP3 encoder library for the worker's tests: it "encodes" by copying, in a given number of steps of
// progress, and logs its calls. As the real library, it writes beside the target and gives the result the
// target's name only when complete; a stop removes the unfinished file.
#include <string>

#include "platform/files.h"

namespace {

std::string calls;
std::string source, target, working;

std::string workingNameOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? ".~" + path : path.substr(0, cut + 1) + ".~" + path.substr(cut + 1);
}
int steps = 4;
int progress = -1;
int failWith = 0;  // the reason the next encode fails with, after its steps; 0: it succeeds

}  // namespace

// The exports: the only symbols the library shows.
#pragma GCC visibility push(default)
extern "C" {

void FakeEncoderSetSteps(int count) {
  steps = count;
  calls.clear();
  progress = -1;
  failWith = 0;
}
void FakeEncoderFailWith(int reason) { failWith = reason; }
int32_t mp3encGetError() { return progress < 0 ? failWith : 0; }
const char* FakeEncoderCalls() { return calls.c_str(); }

int32_t mp3encLoadEncoder() { calls += "load "; return 0; }
int32_t mp3encSetQuality(int32_t quality) { calls += "quality" + std::to_string(quality) + " "; return 0; }
int32_t mp3encStartFile(const char* from, const char* to, int32_t rate) {
  calls += "start(" + std::string(from) + "," + std::string(to) + "," + std::to_string(rate) + ") ";
  source = from;
  target = to;
  working = workingNameOf(target);
  progress = 0;
  platform::writeFile(working, "partial");
  return 0;
}
int32_t mp3encStartStream(const char* from, const char* to, int32_t rate) { return mp3encStartFile(from, to, rate); }
int32_t mp3encGetProgress() {
  if (progress < 0) return -1;
  if (progress >= 1000) return 1000;
  progress += 1000 / steps;
  if (progress >= 1000 && failWith != 0) {
    platform::deleteFile(working);
    return progress = -1;
  }
  if (progress >= 1000) {
    progress = 1000;
    if (platform::copyFile(source, working)) platform::replaceFile(working, target);
  }
  return progress;
}
int32_t mp3encStop() {
  calls += "stop ";
  if (progress >= 0 && progress < 1000) platform::deleteFile(working);
  progress = -1;
  return 0;
}
int32_t mp3encStopStream() { return 0; }
int32_t mp3encUnloadEncoder() { return 0; }
}
#pragma GCC visibility pop

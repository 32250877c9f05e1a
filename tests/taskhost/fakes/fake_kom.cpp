// A channel library for the worker's tests: the message slots are the real library's, the conversion is a
// stand-in whose first answer the test sets (2000 is the library's fatal answer, after which the worker
// must end at once).
#include <dlfcn.h>

#include <cstdint>

#include "outside/qmx_kom/qmx_kom.h"

namespace {

void* real() {
  static void* handle = ::dlopen(REAL_KOM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename F, typename... Args>
int32_t forward(const char* name, Args... args) {
  void* function = real() != nullptr ? ::dlsym(real(), name) : nullptr;
  return function != nullptr ? reinterpret_cast<F*>(function)(args...) : -1;
}

int32_t playAnswer = 2000;
int32_t plays = 0;

}  // namespace

// The exports: the only symbols the library shows.
#pragma GCC visibility push(default)
extern "C" {

void FakeKomSetPlayAnswer(int32_t answer) { playAnswer = answer; }
int32_t FakeKomPlays() { return plays; }

int32_t KomInit() { return forward<int32_t()>("KomInit"); }
int32_t KomClose() { return forward<int32_t()>("KomClose"); }
int32_t KomSetString(const char* text, int32_t slot) {
  return forward<int32_t(const char*, int32_t)>("KomSetString", text, slot);
}
int32_t KomSetBytes(const char* bytes, int32_t length, int32_t slot) {
  return forward<int32_t(const char*, int32_t, int32_t)>("KomSetBytes", bytes, length, slot);
}
int32_t KomReplaceBytes(const char* seen, int32_t seenLength, const char* bytes, int32_t length, int32_t slot) {
  return forward<int32_t(const char*, int32_t, const char*, int32_t, int32_t)>("KomReplaceBytes", seen, seenLength,
                                                                                 bytes, length, slot);
}
int32_t KomGetString(char* buffer, int32_t slot) { return forward<int32_t(char*, int32_t)>("KomGetString", buffer, slot); }
int32_t InstallRegFast(const char*, const char*) { return 0; }
int32_t InstallReg(const char*, const char*) { return 0; }

int32_t SoundPlay(const char*, int32_t, const char*) {
  ++plays;
  return playAnswer;
}
int32_t SoundSchritt(int32_t) { return 1000; }
int32_t SoundGetError() { return 0; }
int32_t SoundSetError(int32_t) { return 0; }
int32_t SoundSetPosition(int32_t) { return 0; }
int32_t cdstop() { return 0; }
}
#pragma GCC visibility pop

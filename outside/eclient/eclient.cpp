/*
 * Keeps a process-wide table of variables that the library's exported C functions read and write,
 * keyed by type, name and variable compared without regard to case. Controls write through
 * eclientSetVar, which updates the table and also queues the write. The host sets values through
 * eclientHostSetVar, which only updates the table, lists the table, and drains the queue with
 * eclientHostTakeWrites. One mutex guards both vectors. Visitors run on copies outside the lock.
 */
#include "outside/eclient/eclient.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/text.h"

namespace {

// Also used for queued writes, which keep every write even when the same key is set twice.
struct Variable {
  std::string type, name, variable, value;
};

// Guards variables and writes; store expects its caller to hold it.
std::mutex storeMutex;
std::vector<Variable> variables;  // in the order first set
std::vector<Variable> writes;     // the controls' writes not yet taken by the host

// Null arguments count as empty strings, for keys and values alike.
const char* text(const char* value) { return value != nullptr ? value : ""; }

void store(const char* type, const char* name, const char* variable, const char* value) {
  auto same = [&](const Variable& v) {
    return common::equalsNoCase(v.type, text(type)) && common::equalsNoCase(v.name, text(name)) &&
           common::equalsNoCase(v.variable, text(variable));
  };
  auto found = std::find_if(variables.begin(), variables.end(), same);
  // Lookup is linear; a known key keeps its place and its first spelling, and only its value
  // changes.
  if (found != variables.end()) {
    found->value = text(value);
  } else {
    variables.push_back({text(type), text(name), text(variable), text(value)});
  }
}

}  // namespace

// The exports: the only symbols the library shows.
#pragma GCC visibility push(default)
extern "C" {

// Load and unload always report 1 and the debug switches 0; none of them changes any state.
int32_t eclientLoad(const char*) { return 1; }
int32_t eclientUnload() { return 1; }
int32_t eclientDebugOn() { return 0; }
int32_t eclientDebugOff() { return 0; }

int32_t eclientSetVar(const char* type, const char* name, const char* variable, const char* value) {
  std::lock_guard lock(storeMutex);
  store(type, name, variable, value);
  writes.push_back({text(type), text(name), text(variable), text(value)});
  return 1;
}

int32_t eclientGetVar(const char* type, const char* name, const char* variable, char* result, int32_t resultSize) {
  std::lock_guard lock(storeMutex);
  std::string value = kEclientNoValue;
  for (const Variable& v : variables)
    if (common::equalsNoCase(v.type, text(type)) && common::equalsNoCase(v.name, text(name)) &&
        common::equalsNoCase(v.variable, text(variable)))
      value = v.value;
  // The copy is cut to fit with a terminating NUL, but the full length is returned: the value
  // "hello" with resultSize 4 yields "hel" and returns 5.
  if (result != nullptr && resultSize > 0) {
    size_t length = std::min(value.size(), static_cast<size_t>(resultSize) - 1);
    std::memcpy(result, value.data(), length);
    result[length] = '\0';
  }
  return static_cast<int32_t>(value.size());
}

int32_t eclientHostSetVar(const char* type, const char* name, const char* variable, const char* value) {
  std::lock_guard lock(storeMutex);
  store(type, name, variable, value);
  return 1;
}

int32_t eclientHostList(EclientVisitor visitor, void* context) {
  std::vector<Variable> copy;
  {
    std::lock_guard lock(storeMutex);
    // The visitor runs on a copy without the lock, so it may set variables itself; those changes
    // do not appear in this listing.
    copy = variables;
  }
  for (const Variable& v : copy)
    visitor(context, v.type.c_str(), v.name.c_str(), v.variable.c_str(), v.value.c_str());
  return static_cast<int32_t>(copy.size());
}

int32_t eclientHostTakeWrites(EclientVisitor visitor, void* context) {
  std::vector<Variable> taken;
  {
    std::lock_guard lock(storeMutex);
    // Swapping leaves the queue empty, so each write is handed out only once.
    taken.swap(writes);
  }
  for (const Variable& v : taken)
    visitor(context, v.type.c_str(), v.name.c_str(), v.variable.c_str(), v.value.c_str());
  return static_cast<int32_t>(taken.size());
}
}
#pragma GCC visibility pop

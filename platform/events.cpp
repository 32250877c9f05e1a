/*
 * Keeps the process's one event loop in a single `Loop` object: weak lists of timers and signals,
 * a mutex-guarded queue of posted work, and the clock mode. Each `doEvents` pass runs the work
 * posted so far, then the timers due by `nowMs`, earliest first. `runUntil` repeats passes and
 * between them waits for the next due timer, the deadline or posted work. `Timer` and `Signal` own
 * their `State` through a `shared_ptr` while the loop holds only a `weak_ptr`, so a destroyed
 * object simply drops out. Under the virtual clock, waiting and sleeping only move `virtualNow`.
 */
#include "platform/events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct Timer::State {
  int intervalMs = 0;
  bool enabled = false;  // as set; an interval of 0 keeps an enabled timer from ticking
  // An absolute time on `nowMs`, set by `setEnabled` and again before each tick.
  int64_t dueMs = 0;
  std::function<void()> onTick;

  bool running() const { return enabled && intervalMs > 0; }
};

struct Signal::State {
  std::string name;
  std::function<void()> handler;
  // Set when `raise` queues a run and cleared when that run starts, so raises in between are
  // folded into one.
  bool raised = false;  // under the signals' mutex
};

namespace {

// Stands for "no timer due" and "no deadline".
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

struct Loop {
  std::vector<std::weak_ptr<Timer::State>> timers;
  bool virtualClock = false;
  int64_t virtualNow = 0;
  bool quitRequested = false;

  std::mutex postMutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> postQueue;

  std::mutex signalMutex;
  std::multimap<std::string, std::weak_ptr<Signal::State>> signals;
};

Loop& loop() {
  // Never deleted, so timers and signals destroyed during static destruction still find the loop.
  static Loop* instance = new Loop();  // lives to the end of the process: timers may outlive statics
  return *instance;
}

int64_t realNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The queue is swapped out and the lock released before running. Work posted by these items waits
// for the next pass, and items may post without deadlocking.
void runPosted() {
  Loop& l = loop();
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(l.postMutex);
    work.swap(l.postQueue);
  }
  for (auto& item : work) item();
}

void runDueTimers() {
  Loop& l = loop();
  // The only place where entries of destroyed timers are removed.
  std::erase_if(l.timers, [](const std::weak_ptr<Timer::State>& t) { return t.expired(); });
  std::vector<std::shared_ptr<Timer::State>> due;
  int64_t now = nowMs();
  for (auto& weak : l.timers)
    if (auto timer = weak.lock(); timer && timer->running() && timer->dueMs <= now) due.push_back(timer);
  // Earliest due first; `std::sort` is not stable, so timers due at the same moment run in no
  // fixed order.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->dueMs < b->dueMs; });
  for (auto& timer : due) {
    // Checked again: an earlier handler may have stopped or re-armed this timer.
    if (!timer->running() || timer->dueMs > nowMs()) continue;
    // Re-armed from now, before the handler, so a `doEvents` inside the handler does not tick it
    // again until a full interval has passed. Missed ticks are not caught up: a 100 ms timer due
    // at 100 but run at 250 next falls due at 350.
    timer->dueMs = nowMs() + timer->intervalMs;
    auto handler = timer->onTick;  // the timer may be destroyed while its handler runs
    if (handler) handler();
  }
}

int64_t nextDueMs() {
  int64_t next = kNever;
  for (auto& weak : loop().timers)
    if (auto timer = weak.lock(); timer && timer->running()) next = std::min(next, timer->dueMs);
  return next;
}

bool hasPosted() {
  std::lock_guard lock(loop().postMutex);
  return !loop().postQueue.empty();
}

// Waits until the given time or until work is posted, whichever comes first.
void waitUntil(int64_t untilMs) {
  Loop& l = loop();
  if (l.virtualClock) {
    // The clock jumps to the deadline unless work is pending, and it never moves backwards.
    if (!hasPosted()) l.virtualNow = std::max(l.virtualNow, untilMs);
    return;
  }
  std::unique_lock lock(l.postMutex);
  // Capped at one minute; the wait also ends as soon as the posted queue is non-empty.
  int64_t wait = std::min<int64_t>(untilMs - nowMs(), 60'000);
  if (wait > 0) l.posted.wait_for(lock, std::chrono::milliseconds(wait), [&] { return !l.postQueue.empty(); });
}

}  // namespace

Signal::Signal(std::string name, std::function<void()> handler) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  state_->handler = std::move(handler);
  Loop& l = loop();
  std::lock_guard lock(l.signalMutex);
  // A multimap, so several signals may share a name and each is run by a raise.
  l.signals.emplace(state_->name, state_);
}

Signal::~Signal() {
  Loop& l = loop();
  std::lock_guard lock(l.signalMutex);
  auto [first, last] = l.signals.equal_range(state_->name);
  for (auto it = first; it != last; ++it) {
    // Removes only this signal's entry, leaving others with the same name.
    if (it->second.lock() == state_) {
      l.signals.erase(it);
      break;
    }
  }
}

void raise(const std::string& name) {
  Loop& l = loop();
  std::vector<std::shared_ptr<Signal::State>> due;
  {
    std::lock_guard lock(l.signalMutex);
    auto [first, last] = l.signals.equal_range(name);
    for (auto it = first; it != last; ++it) {
      auto state = it->second.lock();
      // Skips destroyed signals and those already waiting to run.
      if (!state || state->raised) continue;
      state->raised = true;
      due.push_back(std::move(state));
    }
  }
  for (auto& state : due) {
    // Held weakly: a signal destroyed before the loop comes round is not run.
    post([weak = std::weak_ptr<Signal::State>(state)] {
      auto state = weak.lock();
      if (!state) return;
      {
        std::lock_guard lock(loop().signalMutex);
        // Cleared before the handler runs, so a raise from inside the handler queues another run.
        state->raised = false;
      }
      Loop& l = loop();
      bool registered = false;
      {
        std::lock_guard lock(l.signalMutex);
        auto [first, last] = l.signals.equal_range(state->name);
        // The registry check catches a signal destroyed after the run was posted.
        for (auto it = first; it != last && !registered; ++it) registered = it->second.lock() == state;
      }
      auto handler = state->handler;  // the signal may be destroyed while its handler runs
      if (registered && handler) handler();
    });
  }
}

Timer::Timer(int intervalMs, std::function<void()> onTick, bool enabled) : state_(std::make_shared<State>()) {
  state_->intervalMs = intervalMs;
  state_->onTick = std::move(onTick);
  // Registers on the calling thread without a lock, so timers belong to the loop's thread.
  loop().timers.push_back(state_);
  setEnabled(enabled);
}

// The state may outlive the timer while its handler runs from the due list; disabling it keeps it
// from ticking again, and its entry is dropped in the next pass.
Timer::~Timer() { state_->enabled = false; }

void Timer::setEnabled(bool enabled) {
  state_->enabled = enabled;
  // Also resets the due time when disabling, which has no effect until the timer is enabled again.
  state_->dueMs = nowMs() + state_->intervalMs;
}

bool Timer::enabled() const { return state_->enabled; }

void Timer::setInterval(int intervalMs) {
  state_->intervalMs = intervalMs;
  setEnabled(state_->enabled);
}

int Timer::interval() const { return state_->intervalMs; }

int64_t nowMs() { return loop().virtualClock ? loop().virtualNow : realNowMs(); }

// The 64-bit clock truncated to 32 bits, so it wraps about every 49.7 days.
uint32_t tickCount() { return static_cast<uint32_t>(nowMs()); }

void sleepMs(int64_t ms) {
  if (ms <= 0) return;
  if (loop().virtualClock) {
    // A virtual sleep moves the clock at once and runs no timers.
    loop().virtualNow += ms;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void doEvents() {
  runPosted();
  runDueTimers();
}

void post(std::function<void()> work) {
  Loop& l = loop();
  {
    std::lock_guard lock(l.postMutex);
    l.postQueue.push_back(std::move(work));
  }
  l.posted.notify_one();
}

bool runUntil(const std::function<bool()>& done, int64_t maxMs) {
  Loop& l = loop();
  // A negative `maxMs` means no deadline.
  int64_t end = maxMs < 0 ? kNever : nowMs() + maxMs;
  // Reset on entry, so a `quit()` made before this run has no effect on it.
  l.quitRequested = false;
  while (true) {
    doEvents();
    if (done && done()) return true;
    if (l.quitRequested || nowMs() >= end) return false;
    int64_t until = std::min(nextDueMs(), end);
    // Under the virtual clock, with no timer, deadline or work, the loop would never advance, so
    // it ends.
    if (l.virtualClock && until == kNever && !hasPosted()) return false;  // nothing can ever happen
    waitUntil(until);
  }
}

void run(int64_t maxMs) { runUntil(nullptr, maxMs); }

void quit() { loop().quitRequested = true; }

void useVirtualClock() {
  Loop& l = loop();
  if (l.virtualClock) return;
  // The virtual clock starts at the real time, so existing due times keep their meaning.
  l.virtualNow = realNowMs();
  l.virtualClock = true;
}

void useRealClock() {
  Loop& l = loop();
  if (!l.virtualClock) return;
  // Shifts every due time by the gap between the clocks, so each timer keeps the time it had left.
  int64_t shift = realNowMs() - l.virtualNow;
  l.virtualClock = false;
  for (auto& weak : l.timers)
    if (auto timer = weak.lock()) timer->dueMs += shift;
}

bool virtualClockInUse() { return loop().virtualClock; }

}  // namespace platform

/*
 * Tests the platform event loop: Timer objects firing under run, nested dispatch through doEvents,
 * sleepMs, runUntil's stop conditions, and post, raise and Signal across threads. Tests on the
 * VirtualClock fixture switch to virtual time in SetUp and back in TearDown, so run(1000) advances
 * the clock by exactly 1000 ms without waiting. The RealClock tests use wall time and only bound
 * how long they may take.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { platform::useVirtualClock(); }
  void TearDown() override { platform::useRealClock(); }
};

// Over 1000 ms the 200 ms timer ticks five times and the 1000 ms timer once. When both fall due at
// 1000, the expected list puts the fast tick first.
TEST_F(VirtualClock, TimersTickAtTheirIntervals) {
  std::vector<std::pair<char, int64_t>> ticks;
  int64_t start = platform::nowMs();
  platform::Timer fast(200, [&] { ticks.push_back({'f', platform::nowMs() - start}); });
  platform::Timer slow(1000, [&] { ticks.push_back({'s', platform::nowMs() - start}); });
  platform::run(1000);
  std::vector<std::pair<char, int64_t>> expected = {{'f', 200}, {'f', 400}, {'f', 600}, {'f', 800}, {'f', 1000}, {'s', 1000}};
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(platform::nowMs() - start, 1000);
}

// Trace: while disabled, 500 ms brings nothing. Once enabled, 250 ms brings ticks at 100 and 200,
// so count is 2. Interval 0 keeps the timer enabled but stops its ticks. Back at 100, the next 100
// ms adds the third tick.
TEST_F(VirtualClock, DisabledTimersAndZeroIntervalsDoNotTick) {
  int count = 0;
  platform::Timer timer(100, [&] { ++count; }, false);
  platform::run(500);
  EXPECT_EQ(count, 0);
  timer.setEnabled(true);
  platform::run(250);
  EXPECT_EQ(count, 2);
  timer.setInterval(0);
  EXPECT_TRUE(timer.enabled());
  platform::run(500);
  EXPECT_EQ(count, 2);
  timer.setInterval(100);
  platform::run(100);
  EXPECT_EQ(count, 3);
}

TEST_F(VirtualClock, HandlersNestThroughDoEvents) {
  // A long job inside a timer handler lets the timer run again inside itself, as the worker's jobs do;
  // the handler limits its own depth.
  int depth = 0, maxDepth = 0, calls = 0;
  platform::Timer timer(200, [&] {
    ++calls;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // With a 200 ms interval and three 150 ms sleeps per call, each doEvents finds the timer
    // overdue again and re-enters the handler. The depth check stops that recursion at 4.
    if (depth < 4) {
      for (int step = 0; step < 3; ++step) {
        platform::sleepMs(150);
        platform::doEvents();
      }
    }
    --depth;
  });
  platform::run(200);
  EXPECT_EQ(maxDepth, 4);
  // There are more than four calls because the outer levels keep sleeping and pumping events after
  // the innermost one returns.
  EXPECT_GT(calls, 4);
  // The nested runs leave the timer ticking on its own.
  const int callsAfterNesting = calls;
  platform::run(200);
  EXPECT_GT(calls, callsAfterNesting);
}

TEST_F(VirtualClock, SleepAdvancesTheClockAtOnceAndRunsNothing) {
  int count = 0;
  platform::Timer timer(10, [&] { ++count; });
  uint32_t before = platform::tickCount();
  platform::sleepMs(2600);
  EXPECT_EQ(platform::tickCount() - before, 2600u);
  EXPECT_EQ(count, 0);
  platform::doEvents();
  EXPECT_EQ(count, 1);  // one overdue tick, not 260 of them
}

// The handler destroys its own Timer through the unique_ptr. The loop must cope with that, and no
// further tick may come in the remaining 900 ms.
TEST_F(VirtualClock, ATimerMayStopOrDestroyItselfInItsHandler) {
  int count = 0;
  std::unique_ptr<platform::Timer> timer;
  timer = std::make_unique<platform::Timer>(100, [&] {
    ++count;
    timer.reset();
  });
  platform::run(1000);
  EXPECT_EQ(count, 1);
}

TEST_F(VirtualClock, RunUntilStopsWhenDoneOrWhenNothingCanHappen) {
  int count = 0;
  {
    platform::Timer timer(100, [&] { ++count; });
    // The 100 ms timer reaches 7 ticks after 700 ms, inside the 10 s limit. The second predicate
    // can never hold again, so runUntil returns false when its 300 ms run out.
    EXPECT_TRUE(platform::runUntil([&] { return count == 7; }, 10'000));
    EXPECT_FALSE(platform::runUntil([&] { return count == 0; }, 300));
  }
  int64_t before = platform::nowMs();
  // Once the timer's scope has ended nothing is pending, so even with no limit runUntil returns
  // false at once and the clock does not move.
  EXPECT_FALSE(platform::runUntil([] { return false; }, -1));  // no timer, nothing posted
  EXPECT_EQ(platform::nowMs(), before);
}

// post queues the lambda from the worker thread. The lambda then runs on the thread calling
// runUntil, not on the worker.
TEST(RealClock, WorkPostedFromAnotherThreadRunsOnTheLoop) {
  std::thread::id ranOn;
  bool done = false;
  std::thread worker([&] { platform::post([&] { ranOn = std::this_thread::get_id(); done = true; }); });
  EXPECT_TRUE(platform::runUntil([&] { return done; }, 5000));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RealClock, ASignalRaisedFromAnotherThreadRunsItsHandlerOnTheLoopOnce) {
  int runs = 0;
  std::thread::id ranOn;
  platform::Signal signal("events test: changed", [&] {
    ++runs;
    ranOn = std::this_thread::get_id();
  });
  platform::Signal other("events test: other", [&] { runs += 100; });
  std::thread worker([] {
    for (int i = 0; i < 3; ++i) platform::raise("events test: changed");  // before the loop runs: one
  });
  worker.join();
  // The three raises made before the loop ran merge into a single handler call. The other signal's
  // +100 would show if a raise reached the wrong handler.
  EXPECT_TRUE(platform::runUntil([&] { return runs > 0; }, 5000));
  platform::doEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  platform::raise("events test: changed");
  platform::doEvents();
  EXPECT_EQ(runs, 2);
}

TEST(RealClock, ASignalDestroyedBeforeTheLoopComesRoundNeverRuns) {
  int runs = 0;
  auto signal = std::make_unique<platform::Signal>("events test: gone", [&] { ++runs; });
  // This raise comes while the handler still exists, but the Signal is destroyed before doEvents
  // runs. The queued raise must then call nothing.
  platform::raise("events test: gone");
  signal.reset();
  platform::raise("events test: gone");  // nobody listens: nothing happens
  platform::doEvents();
  EXPECT_EQ(runs, 0);
}

TEST(RealClock, QuitEndsRun) {
  // The 5 ms timer calls quit, which ends run well before its 10 s limit.
  platform::Timer timer(5, [] { platform::quit(); });
  int64_t before = platform::nowMs();
  platform::run(10'000);
  EXPECT_LT(platform::nowMs() - before, 5000);
}

}  // namespace

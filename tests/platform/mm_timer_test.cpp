// The periodic timer calls back with its user word on its own thread until killed.
#include "platform/mm_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mm_clock.h"

namespace kv::mm {
namespace {

// The callback gets this through its integer user word and runs on another thread, hence the
// atomics. otherThread is cleared only if a callback runs on the thread that built the counter.
struct Counter {
  std::atomic<int> ticks{0};
  std::atomic<bool> otherThread{true};
  std::thread::id mainThread = std::this_thread::get_id();
};

void Tick(uintptr_t user) {
  auto* c = reinterpret_cast<Counter*>(user);
  if (std::this_thread::get_id() == c->mainThread) c->otherThread = false;
  c->ticks.fetch_add(1);
}

TEST(PeriodicTimer, FiresWithItsUserWordUntilKilled) {
  TimerCaps caps = GetTimerCaps();
  EXPECT_EQ(caps.periodMin, 1u);
  Counter counter;
  auto timer = PeriodicTimer::Start(caps.periodMin, Tick, reinterpret_cast<uintptr_t>(&counter));
  ASSERT_NE(timer, nullptr);
  // The deadline keeps a stalled timer from hanging the test.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (counter.ticks < 10 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(counter.ticks, 10);
  // The count is taken after Kill and again 5 ms later, so no callback may run once Kill has
  // returned.
  timer->Kill();
  int after = counter.ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(counter.ticks, after);
  EXPECT_TRUE(counter.otherThread);
}

// A period of 0, one above periodMax and a null callback each give nullptr.
TEST(PeriodicTimer, RefusesPeriodsOutsideTheCapsAndNullCallbacks) {
  EXPECT_EQ(PeriodicTimer::Start(0, Tick, 0), nullptr);
  EXPECT_EQ(PeriodicTimer::Start(GetTimerCaps().periodMax + 1, Tick, 0), nullptr);
  EXPECT_EQ(PeriodicTimer::Start(1, nullptr, 0), nullptr);
}

struct SelfKill {
  std::unique_ptr<PeriodicTimer> timer;
  // The callback ignores ticks until this is set, so it never reads `timer` before Start's result
  // is stored there.
  std::atomic<bool> armed{false};  // set once `timer` holds the timer
  std::atomic<int> ticks{0};
  std::atomic<bool> gone{false};
};

void KillSelf(uintptr_t user) {
  auto* s = reinterpret_cast<SelfKill*>(user);
  if (!s->armed) return;
  // The third tick destroys the timer from inside its own callback, which must neither block nor
  // fire again.
  if (++s->ticks == 3) {
    s->timer.reset();  // destroyed from its own callback
    s->gone = true;
  }
}

TEST(PeriodicTimer, MayBeDestroyedFromItsOwnCallback) {
  SelfKill s;
  s.timer = PeriodicTimer::Start(1, KillSelf, reinterpret_cast<uintptr_t>(&s));
  ASSERT_NE(s.timer, nullptr);
  s.armed = true;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!s.gone && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The extra wait would show any late tick: the count must stay exactly 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s.ticks, 3);
}

TEST(SystemMilliseconds, NeverRunsBackwards) {
  uint32_t a = SystemMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Both readings are unsigned 32-bit, so the difference stays right even if the counter wraps
  // between them.
  EXPECT_GE(SystemMilliseconds() - a, 1u);
  SteadyClock clock;
  int64_t t = clock.NowMicros();
  EXPECT_GE(clock.NowMicros(), t);
}

}  // namespace
}  // namespace kv::mm

// Time as a service. Every poll, sleep and timeout of the tool goes through a Clock handed in by the
// caller, so that the simulated camera can run time virtually and the tests never wait on real sleeps.
#pragma once

#include <atomic>
#include <cstdint>

namespace torvane::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// The wall clock of the machine: real sleeps.
class SystemClock final : public Clock {
 public:
  std::uint64_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

// A clock that only moves when slept on or advanced: a sleep of 2500 ms costs no real time. Safe to read
// and advance from several threads (the time is one atomic counter), though two threads advancing one
// clock make each other's time move: a simulated camera worked on by its own thread gets a clock of its
// own.
class VirtualClock final : public Clock {
 public:
  std::uint64_t NowMs() override { return now_.load(std::memory_order_relaxed); }
  void SleepMs(std::uint32_t ms) override { Advance(ms); }
  void Advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> now_{0};
};

}  // namespace torvane::platform

// The clock behind a timer element. No toolkit types.
#pragma once

#include <functional>
#include <memory>

class TimerClock {
 public:
  // `tick` runs on the UI thread, from the event loop or a modal loop.
  explicit TimerClock(std::function<void()> tick);
  ~TimerClock();
  TimerClock(const TimerClock&) = delete;
  TimerClock& operator=(const TimerClock&) = delete;

  // Runs every `interval` milliseconds, or stops. A clock that already runs
  // at that interval keeps its rhythm.
  void Set(bool running, int interval);

 private:
  struct Timer;
  std::unique_ptr<Timer> fTimer;
};

#include "backend/TimerClock.h"

#include <windows.h>

#include <map>

namespace {

// Running thread timers and what each calls. A thread timer's WM_TIMER is
// dispatched by whichever message loop runs on the UI thread, the modal
// loops of message boxes included, and calls Fire there.
std::map<UINT_PTR, const std::function<void()>*>& Running() {
  static std::map<UINT_PTR, const std::function<void()>*> running;
  return running;
}

void CALLBACK Fire(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  const auto found = Running().find(id);
  if (found != Running().end()) (*found->second)();
}

}  // namespace

struct TimerClock::Timer {
  std::function<void()> tick;
  UINT_PTR id = 0;
  int interval = 0;

  void Stop() {
    if (id == 0) return;
    KillTimer(nullptr, id);
    Running().erase(id);
    id = 0;
  }
};

TimerClock::TimerClock(std::function<void()> tick) : fTimer(std::make_unique<Timer>()) {
  fTimer->tick = std::move(tick);
}

TimerClock::~TimerClock() { fTimer->Stop(); }

void TimerClock::Set(bool running, int interval) {
  Timer& timer = *fTimer;
  if (!running) {
    timer.Stop();
  } else if (timer.id == 0 || timer.interval != interval) {
    timer.Stop();
    timer.id = SetTimer(nullptr, 0, static_cast<UINT>(interval), Fire);
    timer.interval = interval;
    if (timer.id != 0) Running()[timer.id] = &timer.tick;
  }
}

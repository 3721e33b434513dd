#include "backend/TimerClock.h"

#include <QTimer>

struct TimerClock::Timer {
  QTimer timer;
};

TimerClock::TimerClock(std::function<void()> tick) : fTimer(std::make_unique<Timer>()) {
  fTimer->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&fTimer->timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
}

TimerClock::~TimerClock() = default;

void TimerClock::Set(bool running, int interval) {
  QTimer& timer = fTimer->timer;
  if (!running) {
    timer.stop();
  } else if (!timer.isActive() || timer.interval() != interval) {
    timer.start(interval);
  }
}

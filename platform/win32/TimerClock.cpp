#include "backend/TimerClock.h"

#include <windows.h>

#include <map>

// The clocks tick in a message-only window of the UI thread: its WM_TIMER
// is dispatched by whichever message loop runs on the thread, the modal
// loops of message boxes included, and calls the clock's tick there.
//
// A timer of a window, not one with a callback of its own (TimerProc):
// Windows calls such a callback inside a handler that swallows whatever it
// raises and goes on as if nothing had happened, by default and, under
// Wine, whatever the program asks. The slide, the save and the report run
// in a tick; a fault there ends the program, as a fault anywhere else does.
namespace {

constexpr wchar_t kClassName[] = L"OrvessaClock";

// Running timers, by their identifiers, and what each calls.
std::map<UINT_PTR, const std::function<void()>*>& Running() {
  static std::map<UINT_PTR, const std::function<void()>*> running;
  return running;
}

LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    const auto found = Running().find(static_cast<UINT_PTR>(wParam));
    if (found != Running().end()) (*found->second)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND ClockWindow() {
  static const HWND window = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Receive;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  }();
  return window;
}

}  // namespace

struct TimerClock::Timer {
  std::function<void()> tick;
  UINT_PTR id = 0;
  int interval = 0;

  void Stop() {
    if (id == 0) return;
    KillTimer(ClockWindow(), id);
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
    const HWND window = ClockWindow();
    if (window == nullptr) return;
    // Identifiers of its own, never 0, never one in use.
    static UINT_PTR last = 0;
    do {
      last = last == static_cast<UINT_PTR>(-1) ? 1 : last + 1;
    } while (Running().count(last) != 0);
    if (SetTimer(window, last, static_cast<UINT>(interval), nullptr) == 0) return;
    timer.id = last;
    timer.interval = interval;
    Running()[timer.id] = &timer.tick;
  }
}

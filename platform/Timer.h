// The timer element of a form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Classes.h"

class TimerClock;

// A repeating timer on the UI thread. Its ticks also arrive while a modal
// box is open; a tick that comes while the handler still runs is dropped.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  std::string_view ClassName() const override { return "TTimer"; }

  int Interval() const { return fInterval; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  TNotifyEvent* EventProperty(const std::string& name) override;
  void Loaded() override;
  // One tick, as the clock would deliver it.
  void Tick();

 private:
  void Update();
  int fInterval = 1000;
  bool fEnabled = true;
  bool fLoading = false;
  bool fInHandler = false;
  std::unique_ptr<TimerClock> fClock;
};

#include "Timer.h"

#include <algorithm>

#include "FormHost.h"
#include "PropertyValues.h"
#include "backend/TimerClock.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner), fClock(std::make_unique<TimerClock>([this] { Tick(); })) {}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int milliseconds) {
  fInterval = std::max(milliseconds, 0);
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  fEnabled = enabled;
  Update();
}

void TTimer::Update() { fClock->Set(!fLoading && fEnabled && fInterval > 0, fInterval); }

void TTimer::Loaded() {
  fLoading = false;
  Update();
}

bool TTimer::SetProperty(const std::string& name, const TPropertyValue& value) {
  // The clock starts once the whole definition has been read.
  fLoading = true;
  if (name == "Interval") {
    SetInterval(IntegerValue(*this, name, value));
  } else if (name == "Enabled") {
    SetEnabled(BooleanValue(*this, name, value));
  } else {
    return TComponent::SetProperty(name, value);
  }
  return true;
}

TNotifyEvent* TTimer::EventProperty(const std::string& name) { return name == "OnTimer" ? &OnTimer : nullptr; }

void TTimer::Tick() {
  if (fInHandler || !fEnabled || !OnTimer) return;
  fInHandler = true;
  CallHandler([this] { OnTimer(this); });
  fInHandler = false;
}

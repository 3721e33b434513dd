#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : fOwner(owner) {
  if (owner != nullptr) owner->fComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (fOwner != nullptr) {
    auto& siblings = fOwner->fComponents;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // Last created first.
  while (!fComponents.empty()) {
    TComponent* last = fComponents.back();
    fComponents.pop_back();
    last->fOwner = nullptr;
    delete last;
  }
}

bool TComponent::SetProperty(const std::string& /*name*/, const TPropertyValue& /*value*/) { return false; }

TNotifyEvent* TComponent::EventProperty(const std::string& /*name*/) { return nullptr; }

bool TComponent::SetParentComponent(TComponent* /*parent*/) { return false; }

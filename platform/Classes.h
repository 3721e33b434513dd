// The object model every element of a form is built on: objects, the event
// type, and components that own the components created with them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TPropertyValue;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  std::string Name;
  int Tag = 0;

  // Class name as window definitions spell it.
  virtual std::string_view ClassName() const = 0;
  // Sets one property from a window definition; false when there is no such
  // property. Event properties are bound by the definition's reader.
  virtual bool SetProperty(const std::string& name, const TPropertyValue& value);
  // The event a definition may bind under `name` (OnClick, ...), or null.
  virtual TNotifyEvent* EventProperty(const std::string& name);
  // Lays this component on `parent` as a definition nests it; false for
  // components that lie on nothing (a timer).
  virtual bool SetParentComponent(TComponent* parent);
  // After every property of the definition has been set.
  virtual void Loaded() {}

 protected:
  // Destroys the owned components now rather than with this object.
  void DestroyComponents();

 private:
  TComponent* fOwner;
  std::vector<TComponent*> fComponents;  // owned, in creation order
};

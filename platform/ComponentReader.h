// Binding by name: a window definition names the elements it creates and
// the handlers their events call, and a form publishes the fields and
// handlers those names stand for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "FormReader.h"

// The fields and handlers a window definition may name.
class TPublished {
 public:
  template <typename T>
  void Field(const std::string& name, T*& field) {
    fFields.push_back({name, [&field](TComponent* c) {
                         auto* typed = dynamic_cast<T*>(c);
                         if (typed != nullptr) field = typed;
                         return typed != nullptr;
                       }});
  }
  void Handler(const std::string& name, TNotifyEvent handler) { fHandlers.push_back({name, std::move(handler)}); }

  // Sets the field `name` to `component`; false when there is no such field
  // or it holds another class.
  bool BindField(const std::string& name, TComponent* component) const;
  // The handler published as `name`, or null.
  const TNotifyEvent* FindHandler(const std::string& name) const;

 private:
  struct FieldEntry {
    std::string name;
    std::function<bool(TComponent*)> bind;
  };
  struct HandlerEntry {
    std::string name;
    TNotifyEvent handler;
  };
  std::vector<FieldEntry> fFields;
  std::vector<HandlerEntry> fHandlers;
};

// Makes a component of the class a definition names, owned by `owner`;
// null for a class it does not know.
using TComponentFactory = std::function<std::unique_ptr<TComponent>(std::string_view className, TComponent* owner)>;

// Reads `definition` into `root`: its properties and events, then each
// nested element, made by `create` and owned by `root`, bound to the field
// of its name, laid on the element it is nested in, read the same way and
// then told it is loaded. Names that `published` lacks fail loudly.
void ReadComponent(TComponent& root, const TObjectDefinition& definition, const TPublished& published,
                   const TComponentFactory& create);

#include "ComponentReader.h"

#include <algorithm>

#include "Exceptions.h"

namespace {

void ReadProperties(TComponent& component, const TObjectDefinition& definition, const TPublished& published) {
  for (const auto& [name, value] : definition.properties) {
    if (TNotifyEvent* event = component.EventProperty(name)) {
      const TNotifyEvent* handler =
          value.kind == TPropertyValue::Identifier ? published.FindHandler(value.text) : nullptr;
      if (handler == nullptr) throw Exception(FormatText("メソッド %s が見つかりません", {value.text}));
      *event = *handler;
    } else if (!component.SetProperty(name, value)) {
      throw Exception(FormatText("プロパティ %s.%s は存在しません", {component.Name, name}));
    }
  }
}

void ReadInto(TComponent& owner, TComponent& target, const TObjectDefinition& definition, const TPublished& published,
              const TComponentFactory& create) {
  ReadProperties(target, definition, published);
  for (const TObjectDefinition& child : definition.children) {
    std::unique_ptr<TComponent> created = create(child.className, &owner);
    if (!created) throw Exception(FormatText("クラス %s が見つかりません", {child.className}));
    TComponent* component = created.release();  // the owner owns it from here
    component->Name = child.name;
    if (!published.BindField(child.name, component)) {
      throw Exception(FormatText("フィールド %s が見つかりません", {child.name}));
    }
    if (component->SetParentComponent(&target)) {
      ReadInto(owner, *component, child, published, create);
    } else {
      if (!child.children.empty()) throw Exception(FormatText("%s は他の要素を持てません", {child.name}));
      ReadProperties(*component, child, published);
    }
    component->Loaded();
  }
}

}  // namespace

bool TPublished::BindField(const std::string& name, TComponent* component) const {
  const auto field =
      std::find_if(fFields.begin(), fFields.end(), [&](const FieldEntry& entry) { return entry.name == name; });
  return field != fFields.end() && field->bind(component);
}

const TNotifyEvent* TPublished::FindHandler(const std::string& name) const {
  const auto handler =
      std::find_if(fHandlers.begin(), fHandlers.end(), [&](const HandlerEntry& entry) { return entry.name == name; });
  return handler != fHandlers.end() ? &handler->handler : nullptr;
}

void ReadComponent(TComponent& root, const TObjectDefinition& definition, const TPublished& published,
                   const TComponentFactory& create) {
  ReadInto(root, root, definition, published, create);
}

#include "PropertyValues.h"

#include <algorithm>

#include "Exceptions.h"

void WrongValue(const TComponent& component, const std::string& name) {
  throw Exception(FormatText("プロパティ %s.%s の値が不正です", {component.Name, name}));
}

int IntegerValue(const TComponent& component, const std::string& name, const TPropertyValue& value) {
  if (value.kind != TPropertyValue::Integer || value.integer < -1000000 || value.integer > 1000000) {
    WrongValue(component, name);
  }
  return static_cast<int>(value.integer);
}

bool BooleanValue(const TComponent& component, const std::string& name, const TPropertyValue& value) {
  if (value.kind != TPropertyValue::Boolean) WrongValue(component, name);
  return value.boolean;
}

std::string TextValue(const TComponent& component, const std::string& name, const TPropertyValue& value) {
  if (value.kind != TPropertyValue::String) WrongValue(component, name);
  return value.text;
}

TColor ColorValue(const TComponent& component, const std::string& name, const TPropertyValue& value) {
  if (value.kind == TPropertyValue::Identifier) {
    if (value.text == "clBlack") return clBlack;
    if (value.text == "clWhite") return clWhite;
    if (value.text == "clBtnFace") return clBtnFace;
  }
  WrongValue(component, name);
}

std::string IdentifierValue(const TComponent& component, const std::string& name, const TPropertyValue& value,
                            std::initializer_list<std::string_view> allowed) {
  if (value.kind != TPropertyValue::Identifier ||
      std::find(allowed.begin(), allowed.end(), value.text) == allowed.end()) {
    WrongValue(component, name);
  }
  return value.text;
}

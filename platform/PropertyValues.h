// A window definition's values as the properties take them. A value of the
// wrong kind, or out of range, fails loudly with the component's and the
// property's name. Internal to the class library.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "Classes.h"
#include "FormReader.h"
#include "Graphics.h"

[[noreturn]] void WrongValue(const TComponent& component, const std::string& name);

int IntegerValue(const TComponent& component, const std::string& name, const TPropertyValue& value);
bool BooleanValue(const TComponent& component, const std::string& name, const TPropertyValue& value);
std::string TextValue(const TComponent& component, const std::string& name, const TPropertyValue& value);
// One of the named colours.
TColor ColorValue(const TComponent& component, const std::string& name, const TPropertyValue& value);
// An identifier that is one of `allowed` (an enumeration's values).
std::string IdentifierValue(const TComponent& component, const std::string& name, const TPropertyValue& value,
                            std::initializer_list<std::string_view> allowed);

// Presses keys in a KWin session as a keyboard would, through KWin's
// fake-input protocol: the keys go where KWin sends the keyboard's keys
// (its shortcuts first, then the focused window).
//
// Reads one line at a time from standard input: a key ("Return"), keys held
// together ("Alt_L+F4", pressed in order and released in reverse), or text
// to type ("text:abc", lower-case letters, digits and spaces). Prints
// "ready" once connected and "done LINE" after each line has reached KWin.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* gFakeInput = nullptr;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    gFakeInput =
        static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const std::map<std::string, std::uint32_t>& Keys() {
  static const std::map<std::string, std::uint32_t> keys = [] {
    std::map<std::string, std::uint32_t> map = {
        {"Return", KEY_ENTER},      {"Escape", KEY_ESC},    {"Tab", KEY_TAB},
        {"space", KEY_SPACE},       {"Alt_L", KEY_LEFTALT}, {"Control_L", KEY_LEFTCTRL},
        {"Shift_L", KEY_LEFTSHIFT}, {"F4", KEY_F4},         {"Left", KEY_LEFT},
        {"Right", KEY_RIGHT},       {"Up", KEY_UP},         {"Down", KEY_DOWN}};
    const char* letters = "qwertyuiop";
    for (int i = 0; letters[i] != '\0'; ++i) map[std::string(1, letters[i])] = static_cast<std::uint32_t>(KEY_Q + i);
    letters = "asdfghjkl";
    for (int i = 0; letters[i] != '\0'; ++i) map[std::string(1, letters[i])] = static_cast<std::uint32_t>(KEY_A + i);
    letters = "zxcvbnm";
    for (int i = 0; letters[i] != '\0'; ++i) map[std::string(1, letters[i])] = static_cast<std::uint32_t>(KEY_Z + i);
    map["1"] = KEY_1;
    for (int i = 1; i < 9; ++i) map[std::to_string(i + 1)] = static_cast<std::uint32_t>(KEY_2 + i - 1);
    map["0"] = KEY_0;
    map[" "] = KEY_SPACE;
    return map;
  }();
  return keys;
}

bool Press(wl_display* display, const std::vector<std::string>& names) {
  std::vector<std::uint32_t> codes;
  for (const std::string& name : names) {
    const auto found = Keys().find(name);
    if (found == Keys().end()) {
      std::cerr << "fake_input_keys: no key named \"" << name << "\"\n";
      return false;
    }
    codes.push_back(found->second);
  }
  for (const std::uint32_t code : codes) org_kde_kwin_fake_input_keyboard_key(gFakeInput, code, 1);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) org_kde_kwin_fake_input_keyboard_key(gFakeInput, *it, 0);
  return wl_display_roundtrip(display) >= 0;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::cerr << "fake_input_keys: no Wayland compositor to connect to\n";
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener kRegistry = {Global, GlobalRemove};
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (gFakeInput == nullptr) {
    std::cerr << "fake_input_keys: the compositor offers no fake input (version 4)\n";
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(gFakeInput, "Orvessa tests", "pressing keys in a test session");
  if (wl_display_roundtrip(display) < 0) return 1;
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    bool pressed = true;
    if (line.rfind("text:", 0) == 0) {
      for (const char character : line.substr(5)) pressed = pressed && Press(display, {std::string(1, character)});
    } else {
      std::vector<std::string> names;
      std::stringstream keys(line);
      std::string name;
      while (std::getline(keys, name, '+')) names.push_back(name);
      pressed = Press(display, names);
    }
    if (!pressed) return 1;
    std::cout << "done " << line << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}

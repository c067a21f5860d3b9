#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace launcher {

// The key map of a page "save" or "play" message: page key to page value.
using PageValues = std::map<std::string, std::string, std::less<>>;
// Reads a stored value: (section, key, default) -> value.
using SettingGetter = std::function<std::string(std::string_view, std::string_view, std::string_view)>;
// Stores a value: (section, key, value).
using SettingSetter = std::function<void(std::string_view, std::string_view, std::string_view)>;

struct Binding {
  const char* name;
  const char* defaultKeys;  // the game runner's key names, alternatives separated by ","
};
extern const std::array<Binding, 18> bindingTable;

struct SettingDefault {
  const char* section;
  const char* key;
  const char* value;
};
// What headless play writes into settings.ini where a key is empty or missing, in this order.
extern const std::array<SettingDefault, 13> headlessDefaults;

// Writes every settings.ini value that the page controls through the setter; returns whether the
// page switched diagnostics on.
bool applyPageSettings(const PageValues& values, const SettingGetter& get, const SettingSetter& set);
// The "settings", "binds" and "mods" parts of the page's start-up data, from the stored values.
std::string pageSettingsText(const SettingGetter& get, bool diagnostics);

// True exactly for "true", "1", "on" and "yes".
bool isTrue(std::string_view text);
// The text as a double-quoted string: quote and backslash escaped, bytes below 0x20 dropped.
std::string jsonString(std::string_view text);
// The lower-cased text when it is "#" and six hexadecimal digits; otherwise empty.
std::string validColour(std::string_view text);
// The page's value for the key when present (even empty), else the default.
std::string pageValue(const PageValues& values, std::string_view key, std::string_view defaultValue);

}  // namespace launcher

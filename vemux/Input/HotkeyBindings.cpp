// The hotkeys bound from the "Hotkeys" settings section: which inputs each binding holds, which of
// them are down, and the calls of the hotkey handlers when a binding completes or breaks.
#include "vemux/Input/HotkeyBindings.h"

#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/InputManager.h"

#include "common/SettingsInterface.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A chord of at most this many inputs binds; the held inputs are bits of a mask.
constexpr size_t kMaxChordInputs = 32;

struct HotkeyBinding
{
  const HotkeyEntry* hotkey;
  std::vector<InputBindingKey> keys;
  uint32_t held = 0;
  bool active = false;

  uint32_t FullMask() const { return keys.size() == 32 ? ~0u : (1u << keys.size()) - 1; }
};

std::mutex s_mutex;
std::vector<HotkeyBinding> s_bindings;

// Whether the bound input counts as down at this value: buttons and keys from half way, an axis
// half in its own direction, a full axis either way; an inverted axis the other way round.
bool IsDown(InputBindingKey bound, float value)
{
  if (bound.SubType() == 0)
    return value >= 0.5f;
  const float v = bound.Invert() ? -value : value;
  switch (bound.Modifier())
  {
    case InputBindingKey::ModifierNegative:
      return v <= -0.5f;
    case InputBindingKey::ModifierFullAxis:
      return std::fabs(v) >= 0.5f;
    default:
      return v >= 0.5f;
  }
}

bool SameKeys(const std::vector<InputBindingKey>& a, const std::vector<InputBindingKey>& b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
  {
    if (a[i].bits != b[i].bits)
      return false;
  }
  return true;
}

} // namespace

void InputManager::RebuildBindings(SettingsInterface& hotkey_source)
{
  std::vector<HotkeyBinding> bindings;
  for (const HotkeyEntry* hotkey : ListHotkeys())
  {
    std::vector<InputBindingKey> keys = ParseBindingText(hotkey_source.ReadStringValue("Hotkeys", hotkey->name, ""));
    if (!keys.empty() && keys.size() <= kMaxChordInputs)
      bindings.push_back(HotkeyBinding{hotkey, std::move(keys)});
  }

  std::lock_guard lock(s_mutex);
  for (HotkeyBinding& binding : bindings)
  {
    for (const HotkeyBinding& old : s_bindings)
    {
      if (old.hotkey == binding.hotkey && SameKeys(old.keys, binding.keys))
      {
        binding.held = old.held;
        binding.active = old.active;
      }
    }
  }
  s_bindings = std::move(bindings);
}

void InputManager::Internal::ProcessHotkeyBindings(InputBindingKey key, float value)
{
  std::vector<std::pair<const HotkeyEntry*, int32_t>> calls;
  {
    std::lock_guard lock(s_mutex);
    std::vector<HotkeyBinding*> completed;
    size_t longest = 0;
    for (HotkeyBinding& binding : s_bindings)
    {
      bool involved = false;
      for (size_t i = 0; i < binding.keys.size(); i++)
      {
        if (binding.keys[i].Input().bits != key.Input().bits)
          continue;
        involved = true;
        if (IsDown(binding.keys[i], value))
          binding.held |= 1u << i;
        else
          binding.held &= ~(1u << i);
      }
      if (!involved)
        continue;
      const bool full = binding.held == binding.FullMask();
      if (full && !binding.active)
      {
        completed.push_back(&binding);
        longest = std::max(longest, binding.keys.size());
      }
      else if (!full && binding.active)
      {
        binding.active = false;
        calls.emplace_back(binding.hotkey, 0);
      }
    }
    // A chord masks the shorter bindings its last input completes at the same time.
    for (HotkeyBinding* binding : completed)
    {
      if (binding->keys.size() != longest)
        continue;
      binding->active = true;
      calls.emplace_back(binding->hotkey, 1);
    }
  }
  for (const auto& [hotkey, pressed] : calls)
    hotkey->handler(pressed);
}

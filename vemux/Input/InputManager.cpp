#include "vemux/Input/InputManager.h"

#include "vemux/Host/HostServices.h"
#include "vemux/Input/PadSettings.h"

#include "common/SmallString.h"
#include "common/TextUtil.h"

#include <fmt/format.h>

#include <mutex>

namespace {

constexpr uint32_t kKeyboardSource = 0;
constexpr uint32_t kPointerSource = 1;
constexpr uint32_t kAxisSubType = 1;

struct HookState
{
  std::mutex mutex;
  InputInterceptHook::Callback callback;
  // Counts installs, so that a hook asking to be removed does not remove its successor.
  uint64_t generation = 0;
};

HookState& Hook()
{
  static HookState state;
  return state;
}

std::mutex s_test_source_mutex;
std::optional<InputManager::Internal::TestSource> s_test_source;

std::optional<InputManager::Internal::TestSource> TestSource()
{
  std::lock_guard lock(s_test_source_mutex);
  return s_test_source;
}

std::optional<std::string> KeyboardName(uint32_t code)
{
  if (const auto source = TestSource(); source && source->keyboard_name)
    return source->keyboard_name(code);
  return Host::KeyCodeToName(code);
}

constexpr const char* kPointerAxisNames[] = {"X", "Y", "WheelX", "WheelY"};

// "Device/Input" of the key, without half or invert marks; empty when the key has no text.
std::string BaseText(InputBindingKey key)
{
  switch (key.SourceType())
  {
    case kKeyboardSource:
    {
      const std::optional<std::string> name = KeyboardName(key.Data());
      return name && !name->empty() ? fmt::format("Keyboard/{}", *name) : std::string();
    }
    case kPointerSource:
      if (key.SubType() == kAxisSubType)
        return key.Data() < std::size(kPointerAxisNames) ?
                 fmt::format("Pointer-{}/{}", key.SourceIndex(), kPointerAxisNames[key.Data()]) :
                 std::string();
      return fmt::format("Pointer-{}/Button{}", key.SourceIndex(), key.Data());
    default:
      if (const auto source = TestSource(); source && source->key_text && source->source_type == key.SourceType())
        return source->key_text(key.Input());
      return {};
  }
}

std::string KeyText(InputBindingKey key)
{
  std::string text = BaseText(key);
  if (text.empty() || key.SubType() != kAxisSubType)
    return text;
  const size_t slash = text.find('/');
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  if (key.Modifier() == InputBindingKey::ModifierNone)
    text.insert(at, "+");
  else if (key.Modifier() == InputBindingKey::ModifierNegative)
    text.insert(at, "-");
  if (key.Invert())
    text += '~';
  return text;
}

} // namespace

void InputManager::SetInterceptHook(InputInterceptHook::Callback callback)
{
  HookState& hook = Hook();
  std::lock_guard lock(hook.mutex);
  hook.callback = std::move(callback);
  hook.generation++;
}

void InputManager::ClearInterceptHook()
{
  HookState& hook = Hook();
  std::lock_guard lock(hook.mutex);
  hook.callback = {};
  hook.generation++;
}

bool InputManager::InvokeEvents(InputBindingKey key, float value)
{
  HookState& hook = Hook();
  InputInterceptHook::Callback callback;
  uint64_t generation;
  {
    std::lock_guard lock(hook.mutex);
    callback = hook.callback;
    generation = hook.generation;
  }
  if (!callback)
    return true;

  // Called without the hook mutex: the hook takes other locks, under which the UI thread may
  // install or clear hooks.
  const InputInterceptHook::CallbackResult result = callback(key, value);
  if (result >= InputInterceptHook::CallbackResult::RemoveHookAndStopProcessingEvent)
  {
    std::lock_guard lock(hook.mutex);
    if (hook.generation == generation)
    {
      hook.callback = {};
      hook.generation++;
    }
  }
  return result == InputInterceptHook::CallbackResult::ContinueProcessingEvent ||
         result == InputInterceptHook::CallbackResult::RemoveHookAndContinueProcessingEvent;
}

std::string InputManager::KeysToBindingString(InputBindingInfo::Type type, const InputBindingKey* keys,
                                              size_t count, bool /*display*/)
{
  if (type == InputBindingInfo::Type::Pointer || type == InputBindingInfo::Type::Device)
    count = std::min<size_t>(count, 1);
  std::string result;
  for (size_t i = 0; i < count; i++)
  {
    const std::string text = KeyText(keys[i]);
    if (text.empty())
      return {};
    if (!result.empty())
      result += " & ";
    result += text;
  }
  return result;
}

bool InputManager::MakeBindingDisplayText(SmallStringBase& text, bool /*use_icons*/)
{
  std::string display;
  for (const std::string_view part : TextUtil::SplitTrimmed(text.as_view(), '&', true))
  {
    if (!display.empty())
      display += " + ";
    display += part;
  }
  if (display == text.as_view())
    return false;
  text.assign_std_string(display);
  return true;
}

std::vector<std::pair<std::string, std::string>> InputManager::ListInputDevices()
{
  return {{"Keyboard", "Keyboard"}, {"Mouse", "Mouse"}};
}

std::vector<std::pair<GenericInputBinding, std::string>> InputManager::ListGenericMappingForDevice(
  std::string_view device)
{
  if (device != "Keyboard")
    return {};
  return KeyboardGenericMapping();
}

void InputManager::Internal::SetTestSource(std::optional<TestSource> source)
{
  std::lock_guard lock(s_test_source_mutex);
  s_test_source = std::move(source);
}

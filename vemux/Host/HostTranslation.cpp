#include "vemux/Host/Host.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/Host/HostServices.h"

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kArenaSize = 0x400000;
// One byte of the arena always stays free for the NUL after the last text.
constexpr uint32_t kArenaTextRoom = kArenaSize - 1;

struct CachedText
{
  uint32_t offset;
  uint32_t length;
};

// Looks texts up by view, so a cache hit allocates nothing.
struct TextHash
{
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

std::shared_mutex g_translation_string_lock;
std::unique_ptr<char[]> g_translation_string_arena;
uint32_t g_translation_string_arena_used = 0;
TextMap<TextMap<CachedText>> g_translation_string_cache;
// Arenas replaced when the cache was cleared. Callers keep the texts they were handed without
// owning them, so those bytes are never freed or reused while the process runs.
std::vector<std::unique_ptr<char[]>> g_retired_translation_arenas;

// Empties the cache and starts a fresh arena; the current one is kept when it holds texts.
void ClearTranslationCache()
{
  g_translation_string_cache.clear();
  if (g_translation_string_arena_used == 0)
    return;
  g_retired_translation_arenas.push_back(std::move(g_translation_string_arena));
  g_translation_string_arena = std::make_unique_for_overwrite<char[]>(kArenaSize);
  g_translation_string_arena_used = 0;
}

int CopyIntoArena(std::string_view context, std::string_view message)
{
  // The fill position reaches the arena's end when a text filled it exactly; then not even the
  // NUL of an empty translation fits, so the arena counts as full.
  const uint32_t used = g_translation_string_arena_used;
  if (used >= kArenaSize)
    return -1;
  const uint32_t room = kArenaTextRoom - used;
  return Host::CopyTranslation(context, message, g_translation_string_arena.get() + used, room);
}

} // namespace

Host::TranslatedText Host::LookupTranslationString(std::string_view context, std::string_view message)
{
  if (message.empty())
    return {"", 0};

  {
    std::shared_lock lock(g_translation_string_lock);
    const auto context_it = g_translation_string_cache.find(context);
    if (context_it != g_translation_string_cache.end())
    {
      const auto message_it = context_it->second.find(message);
      if (message_it != context_it->second.end())
        return {g_translation_string_arena.get() + message_it->second.offset, message_it->second.length};
    }
  }

  // Another thread may have cached the same text meanwhile; its entry stays and this call
  // returns its own copy.
  std::unique_lock lock(g_translation_string_lock);
  if (!g_translation_string_arena)
  {
    g_translation_string_arena = std::make_unique_for_overwrite<char[]>(kArenaSize);
    g_translation_string_arena[0] = '\0';
    g_translation_string_arena_used = 0;
  }

  int length = CopyIntoArena(context, message);
  if (length < 0)
  {
    LogError("WARNING: Clearing translation string cache, it might need to be larger.");
    ClearTranslationCache();
    length = CopyIntoArena(context, message);
    if (length < 0)
    {
      ReportAssertionFailure(__FILE__, __LINE__, "Host::LookupTranslationString",
                             "Failed to get translated string after clearing cache.");
      length = 0;
    }
  }

  const uint32_t offset = g_translation_string_arena_used;
  char* text = g_translation_string_arena.get() + offset;
  text[length] = '\0';
  auto context_it = g_translation_string_cache.find(context);
  if (context_it == g_translation_string_cache.end())
    context_it = g_translation_string_cache.emplace(std::string(context), TextMap<CachedText>()).first;
  context_it->second.emplace(std::string(message), CachedText{offset, static_cast<uint32_t>(length)});
  g_translation_string_arena_used = offset + static_cast<uint32_t>(length) + 1;
  return {text, static_cast<uint32_t>(length)};
}

const char* Host::LookupTranslationAsCString(std::string_view context, std::string_view message)
{
  return LookupTranslationString(context, message).text;
}

std::string_view Host::LookupTranslationAsView(std::string_view context, std::string_view message)
{
  const TranslatedText translated = LookupTranslationString(context, message);
  return std::string_view(translated.text, translated.length);
}

std::string Host::LookupTranslationAsString(std::string_view context, std::string_view message)
{
  const TranslatedText translated = LookupTranslationString(context, message);
  return std::string(translated.text, translated.length);
}

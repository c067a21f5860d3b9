// A hash map behind a reader-writer lock, held for one operation at a time.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class GuardedMap
{
public:
  std::vector<Key> Keys() const
  {
    std::shared_lock lock(m_lock);
    std::vector<Key> keys;
    keys.reserve(m_map.size());
    for (const auto& entry : m_map)
      keys.push_back(entry.first);
    return keys;
  }

  bool TryGet(const Key& key, Value* value) const
  {
    std::shared_lock lock(m_lock);
    const auto found = m_map.find(key);
    if (found == m_map.end())
      return false;
    *value = found->second;
    return true;
  }

  void Set(const Key& key, Value value)
  {
    std::unique_lock lock(m_lock);
    m_map[key] = value;
  }

  bool Remove(const Key& key)
  {
    std::unique_lock lock(m_lock);
    return m_map.erase(key) != 0;
  }

  void Clear()
  {
    std::unique_lock lock(m_lock);
    m_map.clear();
  }

private:
  mutable std::shared_mutex m_lock;
  std::unordered_map<Key, Value, Hash> m_map;
};

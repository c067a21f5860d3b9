// A string-keyed cache with use stamps: every hit and every insertion takes the next value of a
// use counter, and a full cache evicts the entry with the smallest stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

template <typename Value>
class LRUCache
{
public:
  // Called with each value the cache drops by eviction or removal.
  using EvictHandler = std::function<void(Value&&)>;

  explicit LRUCache(size_t capacity) : m_capacity(capacity) {}

  size_t Size() const { return m_entries.size(); }
  size_t Capacity() const { return m_capacity; }
  void SetEvictHandler(EvictHandler handler) { m_on_evict = std::move(handler); }

  // The value of a hit, its stamp bumped; null on a miss.
  Value* Lookup(std::string_view key)
  {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
      return nullptr;
    it->second.second = ++m_counter;
    return &it->second.first;
  }

  // Makes room for one entry, then inserts or replaces.
  Value& Insert(std::string_view key, Value value)
  {
    const auto existing = m_entries.find(key);
    if (existing == m_entries.end())
    {
      while (!m_entries.empty() && m_entries.size() >= m_capacity)
        EvictOldest();
    }
    const auto it = existing != m_entries.end() ? existing : m_entries.try_emplace(std::string(key)).first;
    if (existing != m_entries.end() && m_on_evict)
      m_on_evict(std::move(it->second.first));
    it->second.first = std::move(value);
    it->second.second = ++m_counter;
    return it->second.first;
  }

  void Trim()
  {
    while (m_entries.size() > m_capacity)
      EvictOldest();
  }

  bool Remove(std::string_view key)
  {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
      return false;
    Drop(it);
    return true;
  }

  void Clear()
  {
    while (!m_entries.empty())
      Drop(m_entries.begin());
  }

  // Visits every entry as (key, value, stamp), in key order.
  template <typename F>
  void ForEach(F&& visit) const
  {
    for (const auto& [key, entry] : m_entries)
      visit(key, entry.first, entry.second);
  }

private:
  using Map = std::map<std::string, std::pair<Value, uint64_t>, std::less<>>;

  void EvictOldest()
  {
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
      if (it->second.second < oldest->second.second)
        oldest = it;
    }
    Drop(oldest);
  }

  void Drop(typename Map::iterator it)
  {
    Value value = std::move(it->second.first);
    m_entries.erase(it);
    if (m_on_evict)
      m_on_evict(std::move(value));
  }

  Map m_entries;
  uint64_t m_counter = 0;
  size_t m_capacity;
  EvictHandler m_on_evict;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// Reports a list that cannot grow: `function` names the instance's growth function.
void GSFastListReportFull(const char* function);
// Ends the process with an out-of-memory message: a list's block of that many bytes could not be
// allocated.
[[noreturn]] void GSFastListOutOfMemory(size_t bytes);
// The growth function's name as reports give it, from the compiler's text of a member of the
// instance ("FastList<class GSTexture *>::Grow" for pointers, "FastList<struct X>::Grow" for
// records).
std::string GSFastListGrowFunctionName(const char* pretty_function);

// A doubly linked list of values in one 64-byte-aligned block, linked by 16-bit slot numbers.
// Slot 0 is the sentinel: its next is the first element, its prev the last, and 0 ends the list
// in both directions. A slot number stays its element's handle until the element is removed, so
// owners keep it to remove the element later without a search. The free slot numbers are a
// stack placed right after the slots in the same block: the last slot freed is the next one
// taken. Insert, remove and move to the front take constant time and allocate only to grow.
template <typename T>
class FastList
{
  static_assert(std::is_trivially_copyable_v<T>, "slots are moved with memcpy when the list grows");

public:
  // 65535 slots, one of them the sentinel.
  static constexpr uint16_t kMaxCapacity = 65535;
  static constexpr uint16_t kMaxElements = kMaxCapacity - 1;

  struct Slot
  {
    T value;
    uint16_t next;
    uint16_t prev;
  };

  // Walks from the front. The next slot is read before the current element is handed out, so
  // the walk may remove the current element or move it to the front.
  class Iterator
  {
  public:
    Iterator(FastList* list, uint16_t slot) : m_list(list), m_slot(slot), m_next(list->NextOf(slot)) {}
    T& operator*() const { return m_list->ValueAt(m_slot); }
    T* operator->() const { return &m_list->ValueAt(m_slot); }
    uint16_t slot() const { return m_slot; }
    Iterator& operator++()
    {
      m_slot = m_next;
      m_next = m_list->NextOf(m_slot);
      return *this;
    }
    bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }

  private:
    FastList* m_list;
    uint16_t m_slot;
    uint16_t m_next;
  };

  FastList() { Reset(); }
  ~FastList() { std::free(m_slots); }
  FastList(const FastList&) = delete;
  FastList& operator=(const FastList&) = delete;

  uint16_t size() const { return m_used; }
  uint16_t capacity() const { return m_capacity; }
  bool empty() const { return m_used == 0; }

  uint16_t First() const { return m_slots[0].next; }
  uint16_t Last() const { return m_slots[0].prev; }
  // 0 after the last element (and for the sentinel of an empty list).
  uint16_t NextOf(uint16_t slot) const { return slot ? m_slots[slot].next : 0; }
  uint16_t PrevOf(uint16_t slot) const { return slot ? m_slots[slot].prev : 0; }
  T& ValueAt(uint16_t slot) { return m_slots[slot].value; }
  const T& ValueAt(uint16_t slot) const { return m_slots[slot].value; }

  Iterator begin() { return Iterator(this, First()); }
  Iterator end() { return Iterator(this, 0); }

  // Stores the value at the front and returns its slot. A list of 65534 elements cannot take
  // another: that is reported as a failed assertion, and when the report returns the value is
  // not stored and 0 (never an element's slot) is returned, the list unchanged.
  uint16_t PushFront(const T& value)
  {
    if (m_used + 1 == m_capacity && !Grow())
      return 0;
    const uint16_t slot = FreeSlots()[m_used++];
    m_slots[slot].value = value;
    LinkAtFront(slot);
    return slot;
  }

  // Unlinks the element and frees its slot; the value itself is left to its owner.
  void Remove(uint16_t slot)
  {
    Unlink(slot);
    FreeSlots()[--m_used] = slot;
  }

  void BringToFront(uint16_t slot)
  {
    if (m_slots[0].next == slot)
      return;
    Unlink(slot);
    LinkAtFront(slot);
  }

  // Forgets every element and returns to the constructed state of 4 slots.
  void Clear()
  {
    std::free(m_slots);
    Reset();
  }

private:
  static size_t BlockBytes(uint32_t capacity)
  {
    const size_t bytes = capacity * sizeof(Slot) + (capacity - 1) * sizeof(uint16_t);
    return (bytes + 63) & ~size_t{63};
  }
  static Slot* AllocateBlock(uint32_t capacity)
  {
    return static_cast<Slot*>(std::aligned_alloc(64, BlockBytes(capacity)));
  }

  uint16_t* FreeSlots() const { return reinterpret_cast<uint16_t*>(m_slots + m_capacity); }

  void Reset()
  {
    m_capacity = 4;
    m_used = 0;
    m_slots = AllocateBlock(m_capacity);
    if (!m_slots)
      GSFastListOutOfMemory(BlockBytes(m_capacity));
    std::memset(static_cast<void*>(&m_slots[0]), 0, sizeof(Slot));
    for (uint16_t i = 0; i < m_capacity - 1; i++)
      FreeSlots()[i] = i + 1;
  }

  void LinkAtFront(uint16_t slot)
  {
    const uint16_t first = m_slots[0].next;
    m_slots[slot].prev = 0;
    m_slots[slot].next = first;
    m_slots[first].prev = slot;
    m_slots[0].next = slot;
  }

  void Unlink(uint16_t slot)
  {
    Slot& s = m_slots[slot];
    m_slots[s.prev].next = s.next;
    m_slots[s.next].prev = s.prev;
  }

  // Doubles the slots up to 32768, then takes the last step to 65535. Slot numbers and links
  // stay as they are. False when the list is at its limit.
  bool Grow()
  {
    if (m_capacity == kMaxCapacity)
    {
      static const std::string function = GSFastListGrowFunctionName(__PRETTY_FUNCTION__);
      GSFastListReportFull(function.c_str());
      return false;
    }
    const uint32_t old_capacity = m_capacity;
    const uint32_t new_capacity = old_capacity < 32768 ? old_capacity * 2 : kMaxCapacity;
    Slot* block = AllocateBlock(new_capacity);
    if (!block)
      GSFastListOutOfMemory(BlockBytes(new_capacity));
    std::memcpy(static_cast<void*>(block), m_slots, old_capacity * sizeof(Slot));
    uint16_t* stack = reinterpret_cast<uint16_t*>(block + new_capacity);
    std::memcpy(stack, FreeSlots(), (old_capacity - 1) * sizeof(uint16_t));
    for (uint32_t j = old_capacity - 1; j < new_capacity - 1; j++)
      stack[j] = static_cast<uint16_t>(j + 1);
    std::free(m_slots);
    m_slots = block;
    m_capacity = static_cast<uint16_t>(new_capacity);
    return true;
  }

  Slot* m_slots = nullptr;
  uint16_t m_capacity = 0;
  uint16_t m_used = 0;
};

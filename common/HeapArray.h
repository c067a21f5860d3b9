#pragma once

#include "common/Assertions.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// A resizable array of trivially copyable elements on the heap whose start is aligned to
// `Alignment` bytes. Resizing keeps the elements that fit and leaves new ones unset; a resize
// that cannot get its memory reports an assertion failure and leaves the array empty.
template <typename T, size_t Alignment>
class DynamicHeapArray
{
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(Alignment >= alignof(T) && (Alignment & (Alignment - 1)) == 0);

public:
  DynamicHeapArray() = default;
  explicit DynamicHeapArray(size_t count) { resize(count); }
  ~DynamicHeapArray() { deallocate(); }
  DynamicHeapArray(const DynamicHeapArray&) = delete;
  DynamicHeapArray& operator=(const DynamicHeapArray&) = delete;

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  T& operator[](size_t index) { return m_data[index]; }
  const T& operator[](size_t index) const { return m_data[index]; }

  void resize(size_t count)
  {
    if (count == m_size)
      return;
    if (count == 0)
    {
      deallocate();
      return;
    }
    T* grown = nullptr;
    if (count <= (static_cast<size_t>(-1) - Alignment) / sizeof(T))
    {
      // aligned_alloc wants a size that is a multiple of the alignment.
      const size_t bytes = (count * sizeof(T) + Alignment - 1) & ~(Alignment - 1);
      grown = static_cast<T*>(std::aligned_alloc(Alignment, bytes));
    }
    if (!grown)
    {
      deallocate();
      ReportAssertionFailure(__FILE__, __LINE__, __func__, "Memory allocation failed.");
      return;
    }
    if (m_data)
      std::memcpy(grown, m_data, (count < m_size ? count : m_size) * sizeof(T));
    std::free(m_data);
    m_data = grown;
    m_size = count;
  }

  void deallocate()
  {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
  }

private:
  T* m_data = nullptr;
  size_t m_size = 0;
};

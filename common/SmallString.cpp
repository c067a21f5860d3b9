#include "common/SmallString.h"

#include "common/Assertions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The largest n that reserve can honour: the heap block holds n + 1 bytes in a 32-bit count.
constexpr uint64_t kMaxReserve = UINT32_MAX - 1;

void ReportAllocationFailure()
{
  ReportAssertionFailure("common/SmallString", __LINE__, "SmallStringBase::reserve", "Memory allocation failed.");
}

} // namespace

SmallStringBase::SmallStringBase() : m_buffer(nullptr), m_length(0), m_capacity(0), m_on_heap(false)
{
}

SmallStringBase::~SmallStringBase()
{
  if (m_on_heap)
    std::free(m_buffer);
}

void SmallStringBase::use_inline_storage(char* storage, uint32_t capacity)
{
  m_buffer = storage;
  m_capacity = capacity;
  m_length = 0;
  m_on_heap = false;
  m_buffer[0] = '\0';
}

void SmallStringBase::reserve(uint32_t n)
{
  if (m_capacity >= static_cast<uint64_t>(n) + 1)
    return;

  // The old block stays valid until the new one exists, so a failed allocation loses nothing.
  char* block;
  if (m_on_heap)
  {
    block = static_cast<char*>(std::realloc(m_buffer, static_cast<size_t>(n) + 1));
  }
  else
  {
    block = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (block)
      std::memcpy(block, m_buffer, static_cast<size_t>(m_length) + 1);
  }
  if (!block)
  {
    ReportAllocationFailure();
    return;
  }
  m_buffer = block;
  m_on_heap = true;
  m_capacity = n;
}

void SmallStringBase::grow_for_append(uint32_t n)
{
  const uint64_t needed = static_cast<uint64_t>(m_length) + n + 1;
  if (m_capacity >= needed)
    return;
  if (needed > kMaxReserve)
  {
    ReportAllocationFailure(); // past what a 32-bit count can describe
    return;
  }
  const uint64_t doubled = std::min<uint64_t>(static_cast<uint64_t>(m_capacity) * 2, kMaxReserve);
  reserve(static_cast<uint32_t>(std::max(needed, doubled)));
}

bool SmallStringBase::holds(const char* text) const
{
  const auto at = reinterpret_cast<uintptr_t>(text), start = reinterpret_cast<uintptr_t>(m_buffer);
  return at >= start && at < start + m_capacity;
}

void SmallStringBase::append_bytes(const char* text, size_t length)
{
  if (length == 0)
    return;
  if (length > kMaxReserve)
  {
    ReportAllocationFailure(); // past what a 32-bit count can describe
    return;
  }
  // Text from this string's own buffer is found again after growth, which may free the buffer.
  const bool own = holds(text);
  const size_t offset = own ? static_cast<size_t>(text - m_buffer) : 0;
  grow_for_append(static_cast<uint32_t>(length));
  if (m_capacity < static_cast<uint64_t>(m_length) + length + 1)
    return; // growth failed and the assertion handler let us go on: keep the text as it was
  std::memmove(m_buffer + m_length, own ? m_buffer + offset : text, length);
  m_length += static_cast<uint32_t>(length);
  m_buffer[m_length] = '\0';
}

void SmallStringBase::assign_bytes(const char* text, size_t length)
{
  if (!holds(text))
  {
    make_empty();
    append_bytes(text, length);
    return;
  }
  // Part of this string's own text: it is moved to the front, since emptying first would lose it.
  std::memmove(m_buffer, text, length);
  m_length = static_cast<uint32_t>(length);
  m_buffer[m_length] = '\0';
}

void SmallStringBase::make_empty()
{
  m_length = 0;
  m_buffer[0] = '\0';
}

void SmallStringBase::assign_chars(const char* text, uint32_t length)
{
  assign_bytes(text, length);
}

void SmallStringBase::assign_cstr(const char* text)
{
  assign_bytes(text, std::strlen(text));
}

void SmallStringBase::assign_view(const std::string_view& text)
{
  assign_bytes(text.data(), text.size());
}

void SmallStringBase::assign_std_string(const std::string& text)
{
  assign_bytes(text.data(), text.size());
}

void SmallStringBase::assign_small(const SmallStringBase& other)
{
  if (&other == this)
    return;
  make_empty();
  append_small(other);
}

SmallStringBase& SmallStringBase::copy_assign(const SmallStringBase& other)
{
  assign_small(other);
  return *this;
}

SmallStringBase& SmallStringBase::set_view(std::string_view text)
{
  assign_view(text);
  return *this;
}

void SmallStringBase::append_char(char c)
{
  append_bytes(&c, 1);
}

void SmallStringBase::append_small(const SmallStringBase& other)
{
  append_bytes(other.m_buffer, other.m_length);
}

void SmallStringBase::append_cstr(const char* text)
{
  append_bytes(text, std::strlen(text));
}

void SmallStringBase::append_std_string(const std::string& text)
{
  append_bytes(text.data(), text.size());
}

void SmallStringBase::append_view(const std::string_view& text)
{
  append_bytes(text.data(), text.size());
}

void SmallStringBase::append_printf_v(const char* format, va_list ap)
{
  char stack_buffer[1024];
  va_list ap_copy;
  va_copy(ap_copy, ap);
  const int result = std::vsnprintf(stack_buffer, sizeof(stack_buffer), format, ap_copy);
  va_end(ap_copy);
  if (result <= 0)
    return; // a formatting error appends nothing; an empty result has nothing to append

  const size_t length = static_cast<size_t>(result);
  if (length < sizeof(stack_buffer) - 1)
  {
    append_bytes(stack_buffer, static_cast<uint32_t>(length));
    return;
  }

  // Doubling from the stack buffer's size until the text fits.
  size_t heap_size = sizeof(stack_buffer) * 2;
  while (length >= heap_size - 1)
    heap_size *= 2;
  std::unique_ptr<char[]> heap_buffer(new char[heap_size]);
  va_copy(ap_copy, ap);
  const int written = std::vsnprintf(heap_buffer.get(), heap_size, format, ap_copy);
  va_end(ap_copy);
  if (written > 0)
    append_bytes(heap_buffer.get(), static_cast<size_t>(written));
}

void SmallStringBase::assign_printf_v(const char* format, va_list ap)
{
  // The arguments may point into this string's own text, so the new text is formatted behind the
  // old one and then moved to the front.
  const uint32_t old_length = m_length;
  append_printf_v(format, ap);
  m_length -= old_length;
  std::memmove(m_buffer, m_buffer + old_length, m_length);
  m_buffer[m_length] = '\0';
}

std::string_view SmallStringBase::as_view() const
{
  return m_length == 0 ? std::string_view() : std::string_view(m_buffer, m_length);
}

bool SmallStringBase::equals_cstr(const char* text) const
{
  if (m_length == 0)
    return text[0] == '\0';
  return std::strcmp(m_buffer, text) == 0;
}

bool SmallStringBase::equals_small(const SmallStringBase& other) const
{
  return m_length == other.m_length && (m_length == 0 || std::strcmp(m_buffer, other.m_buffer) == 0);
}

bool SmallStringBase::equals_view(const std::string_view& text) const
{
  return m_length == text.size() && (m_length == 0 || std::memcmp(m_buffer, text.data(), m_length) == 0);
}

bool SmallStringBase::equals_std_string(const std::string& text) const
{
  return equals_view(text);
}

uint32_t SmallStringBase::count_char(char c) const
{
  return static_cast<uint32_t>(std::count(m_buffer, m_buffer + m_length, c));
}

uint32_t SmallStringBase::resync_length()
{
  m_length = static_cast<uint32_t>(std::strlen(m_buffer));
  return m_length;
}

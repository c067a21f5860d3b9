#include "syb/legacy_demangler/demangle_text.h"

#include "syb/legacy_demangler/work_budget.h"

#include <libiberty.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace syb::legacy_demangler {

namespace {

// Texts never grow past 2^30 - 1 bytes; a name that asks for more is treated as exhausted memory.
constexpr std::size_t kTextSizeGuard = 1073741823;

void make_room(DemangleText& text, std::size_t n)
{
  if (text.begin == nullptr)
  {
    const std::size_t capacity = n < 32 ? 32 : n;
    text.begin = static_cast<char*>(work_alloc(capacity));
    text.end = text.begin;
    text.limit = text.begin + capacity;
    return;
  }
  const std::size_t used = text.length();
  if (static_cast<std::size_t>(text.limit - text.end) >= n)
    return;
  if (n > kTextSizeGuard - used)
    xmalloc_failed(2147483647);
  const std::size_t capacity = 2 * (used + n);
  const std::size_t old_capacity = static_cast<std::size_t>(text.limit - text.begin);
  text.begin = static_cast<char*>(work_realloc(text.begin, old_capacity, capacity));
  text.end = text.begin + used;
  text.limit = text.begin + capacity;
}

// Bytes taken from the text itself stay valid when its storage moves.
struct ResolvedSource
{
  ResolvedSource(const DemangleText& text, const char* bytes)
    : inside(text.begin != nullptr && bytes >= text.begin && bytes < text.end)
    , offset(inside ? static_cast<std::size_t>(bytes - text.begin) : 0)
    , pointer(bytes)
  {
  }
  const char* get(const DemangleText& text) const { return inside ? text.begin + offset : pointer; }

  bool inside;
  std::size_t offset;
  const char* pointer;
};

} // namespace

DemangleText::DemangleText(DemangleText&& other) noexcept
  : begin(std::exchange(other.begin, nullptr))
  , end(std::exchange(other.end, nullptr))
  , limit(std::exchange(other.limit, nullptr))
{
}

DemangleText& DemangleText::operator=(DemangleText&& other) noexcept
{
  if (this != &other)
  {
    free(begin);
    begin = std::exchange(other.begin, nullptr);
    end = std::exchange(other.end, nullptr);
    limit = std::exchange(other.limit, nullptr);
  }
  return *this;
}

DemangleText::~DemangleText()
{
  free(begin);
}

void text_append(DemangleText& text, const char* s)
{
  if (s != nullptr)
    text_append_bytes(text, s, std::strlen(s));
}

void text_append_bytes(DemangleText& text, const char* bytes, std::size_t n)
{
  if (n == 0)
    return;
  const ResolvedSource source(text, bytes);
  make_room(text, n);
  std::memcpy(text.end, source.get(text), n);
  text.end += n;
}

void text_append_text(DemangleText& text, const DemangleText& other)
{
  text_append_bytes(text, other.begin, other.length());
}

void text_append_char(DemangleText& text, char c)
{
  text_append_bytes(text, &c, 1);
}

void text_append_blank(DemangleText& text)
{
  if (!text.empty())
    text_append_char(text, ' ');
}

void text_append_param_index(DemangleText& text, int index)
{
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "T%d", index);
  text_append(text, buffer);
}

void text_append_int(DemangleText& text, int value)
{
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  text_append(text, buffer);
}

void text_prepend(DemangleText& text, const char* s)
{
  if (s != nullptr)
    text_prepend_bytes(text, s, std::strlen(s));
}

void text_prepend_bytes(DemangleText& text, const char* bytes, std::size_t n)
{
  if (n == 0)
    return;
  const ResolvedSource source(text, bytes);
  make_room(text, n);
  std::memmove(text.begin + n, text.begin, text.length());
  // A source inside the text itself has moved right by n with the content.
  std::memcpy(text.begin, source.inside ? source.get(text) + n : source.get(text), n);
  text.end += n;
}

void text_prepend_text(DemangleText& text, const DemangleText& other)
{
  text_prepend_bytes(text, other.begin, other.length());
}

void text_copy(DemangleText& destination, const DemangleText& source)
{
  text_truncate(destination, 0);
  text_append_text(destination, source);
}

void text_truncate(DemangleText& text, std::size_t length)
{
  if (length < text.length())
    text.end = text.begin + length;
}

void text_free(DemangleText& text)
{
  free(text.begin);
  text.begin = text.end = text.limit = nullptr;
}

bool text_equals(const DemangleText& text, const char* s)
{
  const std::size_t n = std::strlen(s);
  return text.length() == n && (n == 0 || std::memcmp(text.begin, s, n) == 0);
}

bool text_starts_with(const DemangleText& text, const char* prefix)
{
  const std::size_t n = std::strlen(prefix);
  return text.length() >= n && (n == 0 || std::memcmp(text.begin, prefix, n) == 0);
}

char* text_dup(const DemangleText& text)
{
  return work_dup(text.empty() ? "" : text.begin, text.length());
}

char* text_finish(DemangleText& text)
{
  text_append_bytes(text, "", 1);
  char* result = text.begin;
  text.begin = text.end = text.limit = nullptr;
  return result;
}

} // namespace syb::legacy_demangler

#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A growable, always NUL-terminated string that starts in storage provided by its owner (an
// inline array, see InlineSmallString) and moves to the heap only when the text outgrows it.
// Copies and assignments copy the text, never the buffer pointer. The text to append or assign may
// be (a part of) the string's own text.
class SmallStringBase
{
public:
  SmallStringBase();
  ~SmallStringBase();
  SmallStringBase(const SmallStringBase&) = delete;

  SmallStringBase& operator=(const SmallStringBase& other) { return copy_assign(other); }
  SmallStringBase& operator=(std::string_view text) { return set_view(text); }

  void assign_chars(const char* text, uint32_t length);
  void assign_cstr(const char* text);
  void assign_view(const std::string_view& text);
  void assign_std_string(const std::string& text);
  void assign_small(const SmallStringBase& other);
  SmallStringBase& copy_assign(const SmallStringBase& other);
  SmallStringBase& set_view(std::string_view text);

  void append_char(char c);
  void append_small(const SmallStringBase& other);
  void append_cstr(const char* text);
  void append_std_string(const std::string& text);
  void append_view(const std::string_view& text);
  void append_printf_v(const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
  void assign_printf_v(const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

  // Room for n characters and the terminator. A failed allocation goes to the assertion
  // handler and leaves the string as it was.
  void reserve(uint32_t n);
  // Room for n more characters; grows to at least twice the capacity.
  void grow_for_append(uint32_t n);
  void make_empty();

  // An empty string gives a view with a null pointer.
  std::string_view as_view() const;
  bool equals_cstr(const char* text) const;
  bool equals_small(const SmallStringBase& other) const;
  bool equals_view(const std::string_view& text) const;
  bool equals_std_string(const std::string& text) const;
  uint32_t count_char(char c) const;
  // Re-reads the length after the owner wrote into the buffer directly.
  uint32_t resync_length();

  const char* c_str() const { return m_buffer; }
  char* data() { return m_buffer; }
  uint32_t length() const { return m_length; }
  bool empty() const { return m_length == 0; }
  uint32_t capacity() const { return m_capacity; }
  bool on_heap() const { return m_on_heap; }

protected:
  // Points the string at owner storage of `capacity` characters, terminator included.
  void use_inline_storage(char* storage, uint32_t capacity);

private:
  // Whether `text` points into this string's storage.
  bool holds(const char* text) const;
  void append_bytes(const char* text, size_t length);
  void assign_bytes(const char* text, size_t length);

  char* m_buffer;
  uint32_t m_length;
  uint32_t m_capacity;
  bool m_on_heap;
};

// A small string with room for N characters inline.
template <uint32_t N>
class InlineSmallString final : public SmallStringBase
{
public:
  InlineSmallString() { use_inline_storage(m_inline, N + 1); }
  InlineSmallString(std::string_view text) : InlineSmallString() { assign_view(text); }
  InlineSmallString(const SmallStringBase& other) : InlineSmallString() { assign_small(other); }
  InlineSmallString(const InlineSmallString& other) : InlineSmallString() { assign_small(other); }

  InlineSmallString& operator=(const InlineSmallString& other)
  {
    assign_small(other);
    return *this;
  }
  using SmallStringBase::operator=;

private:
  char m_inline[N + 1];
};

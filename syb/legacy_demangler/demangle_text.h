#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace syb::legacy_demangler {

// A growable text, not NUL-terminated until it is finished; all pointers are null while nothing
// was ever written. Storage comes from libiberty's allocator, which ends the process when memory
// runs out.
struct DemangleText
{
  char* begin = nullptr;
  char* end = nullptr;
  char* limit = nullptr;

  DemangleText() = default;
  DemangleText(const DemangleText&) = delete;
  DemangleText& operator=(const DemangleText&) = delete;
  DemangleText(DemangleText&& other) noexcept;
  DemangleText& operator=(DemangleText&& other) noexcept;
  ~DemangleText();

  std::size_t length() const { return static_cast<std::size_t>(end - begin); }
  bool empty() const { return begin == end; }
  char last() const { return empty() ? '\0' : end[-1]; }
};

// A NUL-terminated text from the malloc family, freed when it goes out of scope (also when the
// work budget ends a call early).
struct FreeText
{
  void operator()(char* text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

// Appending or prepending a null or empty text, or zero bytes, does nothing.
void text_append(DemangleText& text, const char* s);
void text_append_bytes(DemangleText& text, const char* bytes, std::size_t n);
void text_append_text(DemangleText& text, const DemangleText& other);
void text_append_char(DemangleText& text, char c);
// A space, unless the text is empty.
void text_append_blank(DemangleText& text);
// "T%d": a template parameter whose value is not known.
void text_append_param_index(DemangleText& text, int index);
void text_append_int(DemangleText& text, int value);
void text_prepend(DemangleText& text, const char* s);
void text_prepend_bytes(DemangleText& text, const char* bytes, std::size_t n);
void text_prepend_text(DemangleText& text, const DemangleText& other);

void text_copy(DemangleText& destination, const DemangleText& source);
void text_truncate(DemangleText& text, std::size_t length);
void text_free(DemangleText& text);
bool text_equals(const DemangleText& text, const char* s);
bool text_starts_with(const DemangleText& text, const char* prefix);
// A NUL-terminated copy, for readers that need one.
char* text_dup(const DemangleText& text);

// Appends the terminating NUL and hands the storage to the caller, who frees it; the text is
// left empty.
char* text_finish(DemangleText& text);

} // namespace syb::legacy_demangler

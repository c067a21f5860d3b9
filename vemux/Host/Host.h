#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The host layer's own services, the same whatever program hosts the library. They rest on the
// services that program provides (vemux/Host/HostServices.h).
namespace Host {

// A translated text inside the translation cache, NUL-terminated. It stays valid and unchanged
// for the life of the process.
struct TranslatedText
{
  const char* text;
  uint32_t length;
};

// The translation of `message` in `context` (the module or class the text belongs to), cached
// on first use. An empty message gives an empty text and is not cached.
TranslatedText LookupTranslationString(std::string_view context, std::string_view message);
const char* LookupTranslationAsCString(std::string_view context, std::string_view message);
std::string_view LookupTranslationAsView(std::string_view context, std::string_view message);
std::string LookupTranslationAsString(std::string_view context, std::string_view message);

// Formats the message printf-style and reports it through ReportErrorAsync.
void ReportErrorPrintf(std::string_view title, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Host

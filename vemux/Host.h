#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Services the emulator core asks of the program hosting it.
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

// Provided by the hosting program.
//
// Writes the translation of `message` (without a NUL) into `buffer` and returns its length, or a
// negative number, writing nothing, when it is longer than `room`. It must not look up
// translations itself: the cache is locked while it runs.
int CopyTranslation(std::string_view context, std::string_view message, char* buffer, uint32_t room);
// Reports an error to the user without waiting for it to be seen.
void ReportErrorAsync(std::string_view title, std::string_view message);

} // namespace Host

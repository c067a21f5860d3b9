// The value forms of the bridge's environment variables. Names are case-sensitive, values are
// compared exactly, and an empty value counts as unset.
#pragma once

#include <cstdint>
#include <optional>

// The variable's text; null when it is unset or empty.
const char* BridgeEnvText(const char* name);

// On when set and its first character is neither NUL nor '0'; never refused.
bool BridgeEnvFlag(const char* name);

// On when unset, otherwise on unless its first character is '0'; never refused.
bool BridgeEnvFlagDefaultOn(const char* name);

// The whole text read as a base-10 number (leading blanks and a sign allowed) with nothing left
// over and within [min, max]; empty otherwise.
std::optional<int64_t> ParseBridgeDecimal(const char* text, int64_t min, int64_t max);

// Exactly "0" or "1".
std::optional<bool> ParseBridgeZeroOne(const char* text);

// Exactly one digit character between `min` and `max`.
std::optional<uint32_t> ParseBridgeDigit(const char* text, char min, char max);

// Writes one diagnostics line to standard error (the text carries its own prefix and line feed).
void PrintBridgeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

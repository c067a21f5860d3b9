#pragma once

#include <atomic>
#include <cstdint>

// The options every import is run with: the flags word, the demangler entry points and the stop
// request. They travel unchanged from the import driver down to the symbol lists.
namespace syb {

using ImporterFlags = std::uint32_t;

inline constexpr ImporterFlags NO_IMPORTER_FLAGS = 0;
inline constexpr ImporterFlags DEMANGLE_PARAMETERS = 1 << 0;
inline constexpr ImporterFlags DEMANGLE_RETURN_TYPE_LAST = 1 << 1;
inline constexpr ImporterFlags KEEP_DUPLICATE_SYMBOLS = 1 << 2;
inline constexpr ImporterFlags KEEP_DUPLICATE_TYPES = 1 << 3;
inline constexpr ImporterFlags KEEP_MANGLED_NAMES = 1 << 4;
inline constexpr ImporterFlags KEEP_SPECIAL_MEMBER_FUNCTIONS = 1 << 5;
inline constexpr ImporterFlags IGNORE_ACCESS = 1 << 6;
inline constexpr ImporterFlags SKIP_MEMBER_FUNCTIONS = 1 << 7;
inline constexpr ImporterFlags REMOVE_FUNCTIONS_WITHOUT_ADDRESS = 1 << 8;
inline constexpr ImporterFlags FAIL_ON_TYPE_ERRORS = 1 << 9;
inline constexpr ImporterFlags ENUMS_AS_TYPEDEFS = 1 << 10;
inline constexpr ImporterFlags STRUCTS_AS_TYPEDEFS = 1 << 11;
inline constexpr ImporterFlags UNIONS_AS_TYPEDEFS = 1 << 12;
inline constexpr ImporterFlags DISCARD_DUPLICATE_FUNCTION_ADDRESSES = 1 << 13;

// Either entry may be null, and then nothing is demangled at that point. A returned text belongs
// to the caller, who releases it with free; null keeps the name as it was.
struct DemanglerCallbacks
{
  char* (*demangle_name)(const char* mangled, int options) = nullptr;
  char* (*demangle_operator_name)(const char* name, int options) = nullptr;
};

// The stop request: an atomic flag owned by the caller (or null), set by another thread to ask a
// running import to stop.
inline bool interrupt_requested(const std::atomic_bool* interrupt)
{
  return interrupt != nullptr && interrupt->load(std::memory_order_relaxed);
}

} // namespace syb

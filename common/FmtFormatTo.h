#pragma once

// fmt::format_to into a buffer takes fmt's formatting engine from the fmt library, which compiles it
// once, instead of compiling it again in every file that formats into a buffer (fmt 9 leaves it to
// be instantiated there, about four processor-seconds of each optimised compile). clang names this
// function's signature otherwise than the g++ that built the library, so it instantiates its own.
#include <fmt/format.h>

#if FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY) && !defined(__clang__)
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>& buf, string_view fmt,
  basic_format_args<FMT_BUFFER_CONTEXT(char)> args, locale_ref loc);
} // namespace detail
FMT_END_NAMESPACE
#endif

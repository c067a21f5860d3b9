#pragma once

#include <string>
#include <string_view>

namespace webview_internal {

// The address as a web engine reports it once it has parsed it by the URL rules: scheme and host
// in lower case, "localhost" dropped from a file address, "\" read as "/", "." and ".." segments
// (escaped ones too) resolved, and the bytes the rules escape (blanks, controls, quotes, angle
// brackets, braces, backquotes, non-ASCII) percent-encoded; escapes already present are kept as
// they are. Text that is no absolute address comes back unchanged.
std::wstring parsedAddress(std::wstring_view address);

}  // namespace webview_internal

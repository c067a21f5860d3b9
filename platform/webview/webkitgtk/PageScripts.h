#pragma once

#include <string>
#include <string_view>

// The scripts the module puts into the top frame: the window.chrome.webview object a page talks
// through, and the call that hands a message to its listeners.
namespace webkitgtk {

// The name of the script message handler the page's messages arrive through.
inline constexpr char kMessageHandlerName[] = "talvoroWebView";

// Defines window.chrome.webview at the start of a document: postMessage hands strings to the
// message handler as they are and any other value as null; addEventListener and
// removeEventListener take "message" listeners, whose events carry the text in data.
const char* messageShimScript();
// The script that hands the UTF-8 text to the page's "message" listeners.
std::string deliveryScript(std::string_view text);
// The text as a JavaScript string literal in JSON form: quotes, backslashes, controls and the two
// line separators JavaScript once refused inside strings are escaped.
std::string scriptString(std::string_view text);

}  // namespace webkitgtk

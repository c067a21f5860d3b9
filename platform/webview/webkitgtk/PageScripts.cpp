#include "platform/webview/webkitgtk/PageScripts.h"

#include <cstdio>

namespace webkitgtk {

const char* messageShimScript()
{
  // The delivery function is fixed on window so that a page cannot replace it; the handler is
  // taken before any script of the page runs.
  return R"((() => {
  const handler = window.webkit.messageHandlers.talvoroWebView;
  const listeners = new EventTarget();
  const webview = {
    postMessage(message) { handler.postMessage(typeof message === 'string' ? message : null); },
    addEventListener(type, listener, options) { listeners.addEventListener(type, listener, options); },
    removeEventListener(type, listener, options) { listeners.removeEventListener(type, listener, options); },
  };
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', {value: webview, enumerable: true});
  Object.defineProperty(window, '__talvoroWebViewDeliver', {
    value: (data) => { listeners.dispatchEvent(new MessageEvent('message', {data})); },
  });
})();)";
}

std::string deliveryScript(std::string_view text)
{
  return "window.__talvoroWebViewDeliver(" + scriptString(text) + ");";
}

std::string scriptString(std::string_view text)
{
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace webkitgtk

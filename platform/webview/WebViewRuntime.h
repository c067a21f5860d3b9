#pragma once

#include <string>

// The web view runtime of this platform, beyond what the WebView2 interface tells.
namespace webview {

// Why the last environment creation found no runtime, as a sentence for the player: the module
// or one of its libraries could not be loaded, or GTK could not open the display. Empty when no
// creation has failed for such a reason.
std::string runtimeProblem();

}  // namespace webview

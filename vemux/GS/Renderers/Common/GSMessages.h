#pragma once

#include <string>
#include <string_view>

// On-screen messages of the GS device layer: a key (a newer message with the same key replaces
// the older), an icon glyph, the text and how long it stays. The ImGui layer, built after this
// one, shows them once it installs its queue; until then they go to the log.
namespace GSMessages {

using Sink = void (*)(std::string_view key, std::string_view icon, std::string_view message, float seconds);

// Null restores the log.
void SetSink(Sink sink);
bool HasSink();
void QueueIconOSDMessage(std::string_view key, std::string_view icon, std::string_view message, float seconds);

} // namespace GSMessages

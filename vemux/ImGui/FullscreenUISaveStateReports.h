// Reports of failed state loads and saves: a notice that holds the running game paused until it is
// closed, or the on-screen message when the notice is turned off or the interface cannot come up.
// Any thread; the report is queued to the GS thread with copies of its values.
#pragma once

#include <optional>
#include <string>

namespace FullscreenUI {

void ReportStateLoadError(const std::string& message, std::optional<int> slot, bool backup);
void ReportStateSaveError(const std::string& message, std::optional<int> slot);

} // namespace FullscreenUI

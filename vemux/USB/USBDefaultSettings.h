#pragma once

class SettingsInterface;

namespace USB {

// Both ports start empty: each port's section holds only "Type" = "None".
void WriteDefaultSettings(SettingsInterface& si);

} // namespace USB

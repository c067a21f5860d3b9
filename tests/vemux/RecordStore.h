#pragma once

#include "common/SettingsWrapper.h"
#include "vemux/Config/Config.h"

// Loads or saves a record through its full visit (SyncSettings) or, for the configuration record,
// through the core visit alone.
template <typename Record>
void LoadRecord(Record& record, SettingsInterface& si)
{
  SettingsLoadWrapper wrap(si);
  record.SyncSettings(wrap);
}

template <typename Record>
void SaveRecord(Record& record, SettingsInterface& si)
{
  SettingsSaveWrapper wrap(si);
  record.SyncSettings(wrap);
}

inline void LoadCore(VemuxConfig& config, SettingsInterface& si)
{
  SettingsLoadWrapper wrap(si);
  config.SyncCoreSettings(wrap);
}

inline void SaveCore(VemuxConfig& config, SettingsInterface& si)
{
  SettingsSaveWrapper wrap(si);
  config.SyncCoreSettings(wrap);
}

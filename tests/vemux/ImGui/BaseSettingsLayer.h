#pragma once

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/HostSettings.h"

// A base settings layer in memory, installed as the host's on first use.
inline MemorySettingsInterface& BaseLayer()
{
  static MemorySettingsInterface layer;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&layer);
    return true;
  }();
  (void)installed;
  return layer;
}

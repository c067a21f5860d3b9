// HUD statistics: a diagnostic text file that counts, per field, GIF path and primitive type,
// the vertices drawn and their horizontal range, with detail lines for one chosen field. It
// never changes a packet. GS owner thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class HudStats
{
public:
  HudStats();
  ~HudStats();
  HudStats(const HudStats&) = delete;
  HudStats& operator=(const HudStats&) = delete;

  // Opens the file and writes its header; false (statistics off) when it cannot be opened.
  // `selected_field` -1 selects no field.
  bool Open(const char* path, int64_t selected_field);
  bool IsOpen() const;
  void ScanPacket(uint32_t path, const uint8_t* packet, size_t size);
  void EndField();
  // The file while the field in progress is the selected one, else null.
  std::FILE* DetailFile() const;

private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The process-wide statistics, set up from ZELT_VEMUX_GS_HUDSTATS and
// ZELT_VEMUX_GS_HUDSTATS_FIELD on first use.
HudStats& ProcessHudStats();
// Both do nothing while no statistics file is open.
void HudStatsScanPacket(uint32_t path, const void* packet, uint32_t size);
void HudStatsEndField();

// HUD un-stretch: when the picture is shown wider than the game drew it, squeezes the game's 2D
// overlay (PATH2/PATH3 vertices at far-plane depth) back horizontally, each overlay group
// anchored to the left edge, the right edge or the centre. It rewrites a copy of each packet;
// decisions flow from the clusters of one field to the records of the next. GS owner thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct HudUnstretchOptions
{
  float scale = 0.0f;  // 0 leaves every packet alone
  uint32_t z_min = 0xFFFE28;  // vertices below this depth are not HUD
  bool anchor_edges = true;   // false anchors everything to the centre
  bool race_mode = false;     // rewrite only while a race HUD is active
};

class HudUnstretch
{
public:
  explicit HudUnstretch(const HudUnstretchOptions& options);
  ~HudUnstretch();
  HudUnstretch(const HudUnstretch&) = delete;
  HudUnstretch& operator=(const HudUnstretch&) = delete;

  // The data to transfer: `packet` itself, or the rewritten copy, valid until the next call.
  const uint8_t* RewritePacket(uint32_t path, const uint8_t* packet, size_t size);
  // `detail_file` receives the cluster lines of the field (null for none).
  void EndField(std::FILE* detail_file);
  bool RaceHudActive() const;
  bool On() const;

private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The options from ZELT_VEMUX_GS_HUD_SCALE, _ZMIN, _ANCHOR and _MODE; a malformed value keeps the
// default.
HudUnstretchOptions ReadHudUnstretchOptions();

// The process-wide pass, set up from the environment on first use.
bool HudUnstretchOn();
const void* HudUnstretchRewritePacket(uint32_t path, const void* packet, uint32_t size);
void HudUnstretchEndField();

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "bridge/HudPackets.h"
#include "vemux-gsrunner/BridgeHudUnstretch.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/HudGifWalk.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

constexpr uint32_t kFar = 0xFFFFFF;
constexpr uint32_t kSprite = 0x006;          // untextured sprite
constexpr uint32_t kUvSprite = 0x116;        // textured sprite with UV coordinates
constexpr uint32_t kRaceMarker = 0x2CC;

// X after the squeeze about an anchor, in 12.4 units: anchor + (x - anchor) * scale, with the
// pixel positions relative to the middle.
uint32_t Squeezed(int32_t x_px, int32_t anchor_px, float scale)
{
  const int32_t anchor = 0x8000 + anchor_px * 16;
  const int32_t x = 0x8000 + x_px * 16;
  return static_cast<uint32_t>(anchor + std::lroundf(static_cast<float>(x - anchor) * scale));
}

// One sprite in its own PACKED tag: UV, XYZ2, UV, XYZ2. Its X values sit at `base` + 32 and
// + 64, its U values at + 16 and + 48.
void AddSprite(GifStream& b, uint32_t prim, int32_t x0_px, int32_t x1_px, uint32_t z = kFar, uint32_t u0 = 0,
               uint32_t u1 = 0)
{
  b.Tag(1, GifStream::kPacked, {3, 5, 3, 5}, true, prim);
  b.Qword(UvValue(u0, 0), 0).PackedXYZ2(HudX(x0_px), 0x8100, z).Qword(UvValue(u1, 0), 0).PackedXYZ2(HudX(x1_px), 0x8200, z);
}

uint32_t Load16(const uint8_t* data, size_t offset)
{
  return HudLoad16(data + offset);
}

struct SingleSpriteCase
{
  const char* name;
  HudUnstretchOptions options;
  uint32_t path;
  int32_t x0, x1;  // pixels from the middle
  uint32_t z;
  bool rewritten;
  int32_t anchor;  // pixels from the middle
};

TEST(HudUnstretch, SqueezesOverlaySpritesTowardsTheirAnchor)
{
  const HudUnstretchOptions on{0.75f};
  const HudUnstretchOptions centre{0.75f, 0xFFFE28, false};
  const SingleSpriteCase cases[] = {
      {"right of the middle anchors right", on, 2, 100, 200, kFar, true, 320},
      {"left of the middle anchors left", on, 3, -200, -100, kFar, true, -320},
      {"near the middle stays centred", on, 2, -50, 60, kFar, true, 0},
      {"centre anchoring", centre, 2, 100, 200, kFar, true, 0},
      {"PATH1 is never rewritten", on, 1, 100, 200, kFar, false, 0},
      {"scale off", HudUnstretchOptions{}, 2, 100, 200, kFar, false, 0},
      {"below the far plane", on, 2, 100, 200, 0xFFFE27, false, 0},
      {"beyond 400 pixels", on, 2, 401, 450, kFar, false, 0},
      {"a single full-width sprite", on, 2, -330, 330, kFar, false, 0},
  };
  for (const SingleSpriteCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    HudUnstretch pass(c.options);
    GifStream b;
    AddSprite(b, kSprite, c.x0, c.x1, c.z);
    const std::vector<uint8_t> packet = PacketBytes(b);
    const uint8_t* out = pass.RewritePacket(c.path, packet.data(), packet.size());
    if (!c.rewritten)
    {
      EXPECT_EQ(std::vector<uint8_t>(out, out + packet.size()), packet);
      continue;
    }
    EXPECT_EQ(Load16(out, 32), Squeezed(c.x0, c.anchor, 0.75f));
    EXPECT_EQ(Load16(out, 64), Squeezed(c.x1, c.anchor, 0.75f));
    // Nothing else in the packet changes, and the host's packet is left as it was.
    std::vector<uint8_t> rest(out, out + packet.size());
    std::memcpy(&rest[32], &packet[32], 2);
    std::memcpy(&rest[64], &packet[64], 2);
    EXPECT_EQ(rest, packet);
    EXPECT_EQ(Load16(packet.data(), 32), HudX(c.x0));
  }
  HudUnstretch off(HudUnstretchOptions{});
  const std::vector<uint8_t> packet = PacketBytes(GifStream().Tag(0, GifStream::kPacked, {5}));
  EXPECT_EQ(off.RewritePacket(2, packet.data(), packet.size()), packet.data());
}

TEST(HudUnstretch, TwoPiecesSpanningTheScreenScaleAboutTheMiddleKeepingTheirOuterEnds)
{
  HudUnstretch pass(HudUnstretchOptions{0.75f});
  GifStream b;
  AddSprite(b, kSprite, -330, -10);
  AddSprite(b, kSprite, 10, 330);
  const std::vector<uint8_t> packet = PacketBytes(b);
  const uint8_t* out = pass.RewritePacket(2, packet.data(), packet.size());
  EXPECT_EQ(Load16(out, 32), HudX(-330));
  EXPECT_EQ(Load16(out, 64), Squeezed(-10, 0, 0.75f));
  EXPECT_EQ(Load16(out, 80 + 32), Squeezed(10, 0, 0.75f));
  EXPECT_EQ(Load16(out, 80 + 64), HudX(330));
}

struct TexelCase
{
  const char* name;
  uint8_t filter_even;
  int mag_filter;  // -1 no TEX1_1 write
  uint32_t u0, u1;
  uint64_t aligned, filter_not_seen;
};

TEST(HudUnstretch, AlignsNearestFilteredSpriteTexelsOrInsetsByHalfATexel)
{
  // One texel per pixel from 100 to 200 pixels, sampled half a texel off.
  const TexelCase cases[] = {
      {"aligned to whole texels", 1, 0, 0, 1600, 1, 0},
      {"sprite filter off: inset", 0, 0, 16, 1600, 0, 0},
      {"filter never seen: inset", 1, -1, 16, 1600, 0, 1},
      {"linear filter: inset", 1, 1, 16, 1600, 0, 0},
  };
  for (const TexelCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_hud_sprite_filter_even = c.filter_even;
    g_hud_unstretch_aligned = 0;
    g_hud_unstretch_filter_not_seen = 0;
    GSHudSpritesClear();
    HudUnstretch pass(HudUnstretchOptions{0.75f});
    GifStream b;
    if (c.mag_filter >= 0)
      b.Tag(1, GifStream::kPacked, {0xE}).AddressData(0x14, static_cast<uint64_t>(c.mag_filter) << 5);
    const size_t base = c.mag_filter >= 0 ? 32 : 0;
    AddSprite(b, kUvSprite, 100, 200, kFar, 8, 1608);
    const std::vector<uint8_t> packet = PacketBytes(b);
    const uint8_t* out = pass.RewritePacket(2, packet.data(), packet.size());
    EXPECT_EQ(Load16(out, base + 16), c.u0);
    EXPECT_EQ(Load16(out, base + 48), c.u1);
    EXPECT_EQ(g_hud_unstretch_aligned, c.aligned);
    EXPECT_EQ(g_hud_unstretch_filter_not_seen, c.filter_not_seen);
    const uint64_t key = Squeezed(100, 320, 0.75f) | (uint64_t{Squeezed(200, 320, 0.75f)} << 16) |
                         (uint64_t{c.u0} << 32) | (uint64_t{c.u1} << 48);
    EXPECT_EQ(GSHudSpriteSeen(key), c.aligned != 0);
  }
  g_hud_sprite_filter_even = 0;
  GSHudSpritesClear();
}

TEST(HudUnstretch, NeverWritesThroughAUvOfAnEarlierPacket)
{
  HudUnstretch pass(HudUnstretchOptions{0.75f});
  // The first vertex's UV arrives in its own packet; the sprite's vertices in the next.
  const std::vector<uint8_t> first =
      PacketBytes(GifStream().Tag(1, GifStream::kPacked, {3}, true, kUvSprite).Qword(UvValue(8, 0), 0));
  GifStream b;
  b.Tag(1, GifStream::kPacked, {5, 3, 5});
  b.PackedXYZ2(HudX(100), 0x8100, kFar).Qword(UvValue(1608, 0), 0).PackedXYZ2(HudX(200), 0x8200, kFar);
  const std::vector<uint8_t> second = PacketBytes(b);

  const uint8_t* out = pass.RewritePacket(2, first.data(), first.size());
  EXPECT_EQ(std::vector<uint8_t>(out, out + first.size()), first);
  out = pass.RewritePacket(2, second.data(), second.size());
  EXPECT_EQ(Load16(out, 16), Squeezed(100, 320, 0.75f));
  EXPECT_EQ(Load16(out, 48), Squeezed(200, 320, 0.75f));
  // The sprite cannot be inset without both of its UV values, and the tag quadword at the old
  // UV's offset stays as it was.
  EXPECT_EQ(Load16(out, 32), 1608u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(second.begin(), second.begin() + 16));
}

std::vector<uint8_t> RaceField(bool marker)
{
  GifStream b;
  AddSprite(b, kSprite, 100, 200);
  if (marker)
  {
    b.Tag(1, GifStream::kPacked, {5}, true, kRaceMarker);
    b.PackedXYZ2(HudX(150), 0x8100, kFar);
  }
  return PacketBytes(b);
}

TEST(HudUnstretch, RaceModeRewritesFromTheFieldAfterTheMarkerUntilSixtyFieldsWithout)
{
  HudUnstretchOptions options{0.75f};
  options.race_mode = true;
  HudUnstretch pass(options);
  const std::vector<uint8_t> marked = RaceField(true);
  const std::vector<uint8_t> plain = RaceField(false);
  EXPECT_EQ(pass.RewritePacket(2, marked.data(), marked.size()), marked.data());
  pass.EndField(nullptr);
  for (int field = 1; field <= 60; field++)
  {
    SCOPED_TRACE(field);
    const uint8_t* out = pass.RewritePacket(2, plain.data(), plain.size());
    ASSERT_NE(out, plain.data());
    EXPECT_EQ(Load16(out, 32), Squeezed(100, 320, 0.75f));
    pass.EndField(nullptr);
  }
  EXPECT_FALSE(pass.RaceHudActive());
  EXPECT_EQ(pass.RewritePacket(2, plain.data(), plain.size()), plain.data());
}

// Edge pieces only, so every vertex keeps its side's anchor however the packets are cut.
std::vector<uint8_t> EdgeOverlay()
{
  GifStream b;
  AddSprite(b, kSprite, -300, -250);
  AddSprite(b, kSprite, 200, 240);
  AddSprite(b, kSprite, 250, 300);
  return PacketBytes(b);
}

std::vector<uint8_t> RunFields(size_t piece)
{
  HudUnstretch pass(HudUnstretchOptions{0.75f});
  const std::vector<uint8_t> field = EdgeOverlay();
  std::vector<uint8_t> sent;
  for (int f = 0; f < 3; f++)
  {
    for (size_t at = 0; at < field.size(); at += piece)
    {
      const size_t size = std::min(piece, field.size() - at);
      const uint8_t* out = pass.RewritePacket(3, field.data() + at, size);
      sent.insert(sent.end(), out, out + size);
    }
    pass.EndField(nullptr);
  }
  return sent;
}

TEST(HudUnstretch, PacketsSplitDifferentlyGiveTheSameStream)
{
  const std::vector<uint8_t> whole = RunFields(1 << 20);
  EXPECT_EQ(Load16(whole.data(), 32), Squeezed(-300, -320, 0.75f));
  EXPECT_EQ(Load16(whole.data(), 160 + 64), Squeezed(300, 320, 0.75f));
  for (size_t piece : {16u, 32u, 80u, 96u})
  {
    SCOPED_TRACE(piece);
    EXPECT_EQ(RunFields(piece), whole);
  }
}

TEST(HudUnstretch, ArbitraryPacketsStayInsideTheirBytes)
{
  std::mt19937 rng(1231);
  HudUnstretch pass(HudUnstretchOptions{0.5f});
  g_hud_sprite_filter_even = 1;
  for (int i = 0; i < 400; i++)
  {
    std::vector<uint8_t> packet((1 + rng() % 12) * 16);
    for (size_t q = 0; q < packet.size(); q += 8)
    {
      // Mostly plausible HUD vertices, so the rewrite paths run on garbage tags.
      const uint64_t word = rng() % 2 ? XyzReg(26400 + rng() % 12700, rng(), kFar)
                                      : (uint64_t{rng()} << 32 | rng());
      std::memcpy(&packet[q], &word, 8);
    }
    const uint8_t* out = pass.RewritePacket(2 + rng() % 2, packet.data(), packet.size());
    ASSERT_NE(out, nullptr);
    if (rng() % 8 == 0)
      pass.EndField(nullptr);
  }
  g_hud_sprite_filter_even = 0;
  GSHudSpritesClear();
}

struct OptionCase
{
  const char* scale;
  const char* zmin;
  float want_scale;
  uint32_t want_zmin;
};

TEST(HudUnstretch, OptionsFromTheEnvironmentKeepDefaultsForMalformedValues)
{
  const OptionCase cases[] = {
      {"0.75", "0x10", 0.75f, 0x10},
      {"1.0", "16", 0.0f, 16},
      {"0", "zz", 0.0f, 0xFFFE28},
      {"abc", "010", 0.0f, 8},
      {"0.5x", "-", 0.0f, 0xFFFE28},
  };
  for (const OptionCase& c : cases)
  {
    SCOPED_TRACE(c.scale);
    setenv("ZELT_VEMUX_GS_HUD_SCALE", c.scale, 1);
    setenv("ZELT_VEMUX_GS_HUD_ZMIN", c.zmin, 1);
    const HudUnstretchOptions o = ReadHudUnstretchOptions();
    EXPECT_EQ(o.scale, c.want_scale);
    EXPECT_EQ(o.z_min, c.want_zmin);
  }
  setenv("ZELT_VEMUX_GS_HUD_ANCHOR", "center", 1);
  setenv("ZELT_VEMUX_GS_HUD_MODE", "race", 1);
  EXPECT_FALSE(ReadHudUnstretchOptions().anchor_edges);
  EXPECT_TRUE(ReadHudUnstretchOptions().race_mode);
  setenv("ZELT_VEMUX_GS_HUD_ANCHOR", "centre", 1);
  setenv("ZELT_VEMUX_GS_HUD_MODE", "always", 1);
  EXPECT_TRUE(ReadHudUnstretchOptions().anchor_edges);
  EXPECT_FALSE(ReadHudUnstretchOptions().race_mode);
  for (const char* name : {"ZELT_VEMUX_GS_HUD_SCALE", "ZELT_VEMUX_GS_HUD_ZMIN", "ZELT_VEMUX_GS_HUD_ANCHOR",
                           "ZELT_VEMUX_GS_HUD_MODE"})
    unsetenv(name);
}

}  // namespace

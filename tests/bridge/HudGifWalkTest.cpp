#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "bridge/HudPackets.h"
#include "vemux-gsrunner/HudGifWalk.h"

namespace {

// Every write with its offset in the whole stream, so walks over differently split packets
// compare equal.
struct Recorder : HudGifVisitor
{
  size_t base = 0;
  std::vector<std::tuple<uint64_t, uint32_t, uint32_t, int, size_t>> writes;
  void OnWrite(const HudGifPathState& state, const HudGifWrite& write) override
  {
    writes.emplace_back(state.tag_counter, state.prim, write.reg, static_cast<int>(write.form), base + write.offset);
  }
};

std::vector<uint8_t> MixedStream()
{
  GifStream b;
  // PACKED with PRE: PRIM, then A+D to TEX1_1 and XYZ2, two loops.
  b.Tag(2, GifStream::kPacked, {0xE, 5}, true, 0x116);
  b.AddressData(0x14, 0x20).PackedXYZ2(1, 2, 3).AddressData(0x00, 0x006).PackedXYZ2(4, 5, 6);
  // IMAGE data that would read as tags and registers if it were not skipped.
  b.Tag(2, GifStream::kImage, {}).Qword(~0ull, ~0ull).Qword(0x8000000000000001ull, 0x5555);
  // REGLIST of three values, NREG 1: the tag ends on the first half of its second quadword.
  b.Tag(3, GifStream::kRegList, {5}, true, 3);
  b.Qword(XyzReg(7, 8, 9), XyzReg(10, 11, 12));
  b.Qword(XyzReg(13, 14, 15), ~0ull);
  // NLOOP 0 ends at once; NREG 0 means sixteen registers.
  b.Tag(0, GifStream::kPacked, {5});
  b.Tag(1, GifStream::kPacked, {0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15});
  for (int i = 0; i < 16; i++)
    b.Qword(i, 0);
  return PacketBytes(b);
}

std::vector<std::tuple<uint64_t, uint32_t, uint32_t, int, size_t>> Walk(const std::vector<uint8_t>& stream,
                                                                         size_t piece)
{
  HudGifPathState state;
  Recorder rec;
  for (size_t at = 0; at < stream.size(); at += piece)
  {
    rec.base = at;
    HudWalkGif(state, stream.data() + at, std::min(piece, stream.size() - at), rec);
  }
  return rec.writes;
}

TEST(HudGifWalk, WalksPackedReglistAndImageTagsAcrossPackets)
{
  const std::vector<uint8_t> stream = MixedStream();
  const auto whole = Walk(stream, stream.size());
  using W = std::tuple<uint64_t, uint32_t, uint32_t, int, size_t>;
  const int packed = static_cast<int>(HudRegForm::Packed);
  const int ad = static_cast<int>(HudRegForm::AddressData);
  const int reglist = static_cast<int>(HudRegForm::Reglist);
  ASSERT_EQ(whole.size(), 4u + 3u + 16u);
  EXPECT_EQ(whole[0], (W{1, 0x116, 0x14, ad, 16}));
  EXPECT_EQ(whole[1], (W{1, 0x116, 5, packed, 32}));
  // The A+D PRIM write is in the state when the visitor sees it.
  EXPECT_EQ(whole[2], (W{1, 0x006, 0x00, ad, 48}));
  EXPECT_EQ(whole[3], (W{1, 0x006, 5, packed, 64}));
  // The IMAGE tag is the second; its two data quadwords are skipped.
  EXPECT_EQ(whole[4], (W{3, 0x003, 5, reglist, 144}));
  EXPECT_EQ(whole[5], (W{3, 0x003, 5, reglist, 152}));
  EXPECT_EQ(whole[6], (W{3, 0x003, 5, reglist, 160}));
  // Descriptor 0 of the sixteen-register tag is PRIM, written from its data (0).
  EXPECT_EQ(whole[7], (W{5, 0x000, 0, packed, 208}));
  EXPECT_EQ(whole[22], (W{5, 0x000, 0xF, packed, 208 + 15 * 16}));
  for (size_t piece = 16; piece < stream.size(); piece += 16)
  {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Walk(stream, piece), whole);
  }
}

TEST(HudGifWalk, ArbitraryBytesStayInsideThePacket)
{
  std::mt19937 rng(31);
  HudGifPathState state;
  Recorder rec;
  for (int i = 0; i < 500; i++)
  {
    // Exactly sized heap buffers, so the sanitizers see any read past the end.
    std::vector<uint8_t> packet((rng() % 8) * 16 + (rng() % 2) * 7);
    for (uint8_t& byte : packet)
      byte = static_cast<uint8_t>(rng());
    HudWalkGif(state, packet.data(), packet.size(), rec);
    for (const auto& w : rec.writes)
      EXPECT_LE(std::get<4>(w) + 8, packet.size());
    rec.writes.clear();
  }
}

}  // namespace

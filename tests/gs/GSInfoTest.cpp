#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

#include <string>

using namespace GSPsm;

TEST(GSInfoNames, PsmAndRegisterValueNames)
{
  EXPECT_STREQ(GSInfo::PsmName(3), "BAD_PSM");
  EXPECT_STREQ(GSInfo::PsmName(59), "BAD_PSM");
  EXPECT_STREQ(GSInfo::PsmName(58), "Z_16S");
  EXPECT_STREQ(GSInfo::PsmName(0x12), "PS24");
  EXPECT_STREQ(GSInfo::AlphaTestName(7), "NOTEQUAL");
  EXPECT_STREQ(GSInfo::AlphaTestName(8), "");
  EXPECT_STREQ(GSInfo::DepthTestName(2), "GEQUAL");
  EXPECT_STREQ(GSInfo::PrimTypeName(5), "TRIANGLEFAN");
  EXPECT_STREQ(GSInfo::PrimClassName(4), "INVALID");
  EXPECT_STREQ(GSInfo::MinFilterName(5), "LINEAR_MIPMAP_LINEAR");
  EXPECT_STRNE(GSInfo::MinFilterName(6), "");  // undefined values still print as something
  EXPECT_STREQ(GSInfo::ScanMaskName(2), "Even prohibited");
  EXPECT_STREQ(GSInfo::PrimSourceName(1), "PRIM");

  EXPECT_STREQ(GSInfo::PerfCounterName(6, true), "TextureCopies");
  EXPECT_STREQ(GSInfo::PerfCounterName(6, false), "Fillrate");
  EXPECT_STREQ(GSInfo::PerfCounterName(7, false), "SyncPoint");
  EXPECT_STREQ(GSInfo::PerfCounterName(8, false), "");
  EXPECT_STRNE(GSInfo::PerfCounterName(12, true), "");
  EXPECT_STREQ(GSInfo::PerfCounterName(13, true), "");
}

TEST(GSInfoRelations, FormatsThatShareBitsAndLayouts)
{
  struct Case
  {
    bool (*relation)(uint32_t, uint32_t);
    uint32_t spsm, dpsm;
    bool result;
  };
  const Case cases[] = {
    {GSInfo::FormatsShareChannels, P_8H, C_24, false},
    {GSInfo::FormatsShareChannels, C_24, P_8H, false},
    {GSInfo::FormatsShareChannels, P_8H, C_32, true},
    {GSInfo::FormatsShareChannels, P_4HL, P_4HH, false},
    {GSInfo::FormatsShareChannels, P_4HL, P_4HL, true},
    {GSInfo::FormatsShareChannels, Z_24, P_4HH, false},
    {GSInfo::FormatsCompatible, C_24, C_32, true},
    {GSInfo::FormatsCompatible, C_16, C_32, false},
    {GSInfo::FormatsCompatible, Z_16S, Z_16, true},
    {GSInfo::FormatsCompatible, 0x05, 0x05, true},
    {GSInfo::FormatsSameSwizzle, C_32, P_8H, true},
    {GSInfo::FormatsSameSwizzle, C_24, P_8H, false},
    {GSInfo::FormatsSameSwizzle, P_4HH, C_32, true},
    {GSInfo::FormatsSameSwizzle, Z_24, Z_32, true},
    {GSInfo::FormatsSameSwizzle, Z_32, C_32, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.spsm << " " << c.dpsm);
    EXPECT_EQ(c.relation(c.spsm, c.dpsm), c.result);
  }
  EXPECT_TRUE(GSInfo::SameBaseAndShareChannels(0x100, C_32, 0x100, C_24));
  EXPECT_FALSE(GSInfo::SameBaseAndShareChannels(0x100, P_8H, 0x100, C_24));
  EXPECT_FALSE(GSInfo::SameBaseAndShareChannels(0x100, C_32, 0x140, C_32));

  const uint64_t row = GSInfo::SharedChannelsRow(P_4HL);
  EXPECT_EQ(row, (1ull << C_24) | (1ull << P_4HH) | (1ull << Z_24));
  EXPECT_FALSE(GSInfo::RowSharesChannels(P_4HH, row));
  EXPECT_TRUE(GSInfo::RowSharesChannels(C_32, row));
}

TEST(GSInfoChannels, MasksOfFormatsAndFrameMasks)
{
  EXPECT_EQ(GSInfo::PsmChannelMask(C_24), 7u);
  EXPECT_EQ(GSInfo::PsmChannelMask(P_4HH), 8u);
  EXPECT_EQ(GSInfo::PsmChannelMask(0), 15u);
  EXPECT_EQ(GSInfo::PsmChannelMask(60), 15u);
  EXPECT_EQ(GSInfo::PsmWrittenChannelMask(C_32, 0xFF000000), 7u);
  EXPECT_EQ(GSInfo::PsmWrittenChannelMask(C_24, 0), 7u);
  EXPECT_EQ(GSInfo::PsmWrittenChannelMask(C_16, 0x00FF00FF), 10u);
  EXPECT_EQ(GSInfo::PsmWrittenChannelMask(C_32, 0x7F000000), 15u);  // a channel counts as masked only when all its bits are

  int known = 0;
  for (uint32_t psm = 0; psm < 64; psm++)
  {
    EXPECT_EQ(GSInfo::IsKnownPsm(psm), std::string(GSInfo::PsmName(psm)) != "BAD_PSM") << psm;
    known += GSInfo::IsKnownPsm(psm);
  }
  EXPECT_EQ(known, 14);
}

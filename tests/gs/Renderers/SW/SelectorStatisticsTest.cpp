// The statistics file of the draw selectors in use.
#include "SWTestLevel.h"

#include "GSScratchDirectory.h"
#include "vemux/GS/Renderers/SW/GSSelectorStatistics.h"

#include <cstdlib>
#include <filesystem>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(SelectorStatistics) = SWLevelTest;

void Draw(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals&)
{
}
void Setup(const GSVertexSW*, const uint16_t*, const GSVertexSW&, SWScanlineLocals&)
{
}

constexpr uint64_t kA = 0x0000000100000000;        // writes the frame
constexpr uint64_t kB = 0x0000000180000000;        // the same with edge antialiasing
const SWFunctionTableEntry<SWDrawScanlineFn> kStatisticsDraw[] = {{kA, Draw}, {kSWTableEndKey, nullptr}};
const SWFunctionTableEntry<SWSetupPrimFn> kStatisticsSetup[] = {{kA, Setup}, {kSWTableEndKey, nullptr}};

const char* const kTextA =
  "fpsm:0 zpsm:0 ztst:0 ztest:0 atst:0 afail:0 iip:0 rfb:0 fb:1 zb:0 zw:0 tfx:0 tcc:0 fst:0 ltf:0 tlu:0 wms:0 wmt:0 "
  "mmin:0 lcm:0 tw:0 fba:0 cclamp:0 date:0 datm:0 prim:0 abe:0 0000 fge:0 dthe:0 notest:0 pabe:0 aa1:0 fwrite:1 "
  "ftest:0 zoverflow:0 zequal:0 zclamp:0 edge:0";
const char* const kTextB =
  "fpsm:0 zpsm:0 ztst:0 ztest:0 atst:0 afail:0 iip:0 rfb:0 fb:1 zb:0 zw:0 tfx:0 tcc:0 fst:0 ltf:0 tlu:0 wms:0 wmt:0 "
  "mmin:0 lcm:0 tw:0 fba:0 cclamp:0 date:0 datm:0 prim:0 abe:0 0000 fge:0 dthe:0 notest:0 pabe:0 aa1:1 fwrite:1 "
  "ftest:0 zoverflow:0 zequal:0 zclamp:0 edge:0";
const char* const kTextEdgeOfB =
  "fpsm:0 zpsm:0 ztst:0 ztest:0 atst:0 afail:0 iip:0 rfb:0 fb:1 zb:0 zw:0 tfx:0 tcc:0 fst:0 ltf:0 tlu:0 wms:0 wmt:0 "
  "mmin:0 lcm:0 tw:0 fba:0 cclamp:0 date:0 datm:0 prim:0 abe:0 0000 fge:0 dthe:0 notest:0 pabe:0 aa1:1 fwrite:1 "
  "ftest:0 zoverflow:0 zequal:0 zclamp:0 edge:1";

std::string Expected(uint64_t draws, uint64_t a, uint64_t b)
{
  return "# zelt vemux sw rasterizer selectors: draws=" + std::to_string(draws) + " static_table=1\n" +
         "ds 0000000100000000 " + std::to_string(a) + " static " + kTextA + "\n" + "ds 0000000180000000 " +
         std::to_string(b) + " generic " + kTextB + "\n" + "ds 0002000180000000 " + std::to_string(b) +
         " generic " + kTextEdgeOfB + "\n" + "sp 0000000100000000 " + std::to_string(draws) + " static\n";
}

TEST_F(SW_SUITE(SelectorStatistics), TheFileListsEveryKeyAndIsRewrittenOnNewKeysAndEvery4096Draws)
{
  GSScratchDirectory dir;
  const std::string path = dir.File("keys.txt");
  SWSelectorStatistics statistics(path, {kStatisticsDraw, 1, kStatisticsSetup, 1});

  statistics.Record(kA);
  EXPECT_EQ(GSScratchDirectory::Read(path),
            "# zelt vemux sw rasterizer selectors: draws=1 static_table=1\n"
            "ds 0000000100000000 1 static " + std::string(kTextA) + "\nsp 0000000100000000 1 static\n");
  // An antialiased selector counts its edge key as well; its setup key is A's.
  statistics.Record(kB);
  EXPECT_EQ(GSScratchDirectory::Read(path), Expected(2, 1, 1));
  // Known keys leave the file alone up to the 4096th draw.
  for (int draw = 3; draw <= 4095; draw++)
    statistics.Record(kA);
  EXPECT_EQ(GSScratchDirectory::Read(path), Expected(2, 1, 1));
  statistics.Record(kA);
  EXPECT_EQ(GSScratchDirectory::Read(path), Expected(4096, 4095, 1));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(SW_SUITE(SelectorStatistics), AFileThatCannotBeWrittenIsTriedAgainLater)
{
  GSScratchDirectory dir;
  const std::string path = dir.File("missing/keys.txt");
  SWSelectorStatistics statistics(path, {kStatisticsDraw, 1, kStatisticsSetup, 1});
  statistics.Record(kA);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::create_directory(dir.File("missing"));
  statistics.Record(kB);
  EXPECT_EQ(GSScratchDirectory::Read(path), Expected(2, 1, 1));
}

// The variable is read once per process, so each case runs in a process of its own.
TEST_F(SW_SUITE(SelectorStatistics), TheVariableNamesTheFileAndAnEmptyOneNone)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GSScratchDirectory dir;
  const std::string path = dir.File("keys.txt");
  EXPECT_EXIT(
    {
      setenv("ZELT_VEMUX_GS_SW_KEYS", path.c_str(), 1);
      RecordSelectorStatistics(kA);
      unsetenv("ZELT_VEMUX_GS_SW_KEYS");  // read once: the statistics go on
      RecordSelectorStatistics(kB);
      const bool written = GSScratchDirectory::Read(path).find("draws=2 ") != std::string::npos;
      std::filesystem::remove_all(dir.Path());  // the child's own directory; exit runs no destructors
      std::exit(written ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
  const std::string empty_path = dir.File("none.txt");
  EXPECT_EXIT(
    {
      setenv("ZELT_VEMUX_GS_SW_KEYS", "", 1);
      RecordSelectorStatistics(kA);
      setenv("ZELT_VEMUX_GS_SW_KEYS", empty_path.c_str(), 1);  // too late
      RecordSelectorStatistics(kA);
      const bool written = std::filesystem::exists(empty_path);
      std::filesystem::remove_all(dir.Path());
      std::exit(written ? 1 : 0);
    },
    testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace VEMUX_ISA

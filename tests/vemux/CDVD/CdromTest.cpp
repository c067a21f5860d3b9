// The PS1 CD-ROM controller over a disc made by chdman from a bin/cue with a data track and an
// audio track: its command table with the response timing, the TOC against what cd-info reads
// from the cue, sector reads through DMA channel 3 against the bin's bytes, auto-pause at an
// end-of-file sub-header, the register rules, reads past the sector and the "cdrom" section.
#include "CdromScript.h"

#include "common/Error.h"
#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name)
{
  return std::string(CDROM_FIXTURES_DIR) + "/" + name;
}

std::string FileText(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string HexText(const char* text)
{
  return CdromHex(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

class CdromTest : public ::testing::Test
{
protected:
  static void OpenImage(const std::string& path)
  {
    cdvdSelectSource(CdvdSourceType::Iso);
    cdvdSetSourcePath(CdvdSourceType::Iso, path);
    Error error;
    ASSERT_TRUE(cdvdOpenSource(&error)) << error.description;
  }

  void SetUp() override
  {
    OpenImage(Fixture("two.chd"));
    CdromScriptSetUp();
  }

  void TearDown() override { cdvdCloseSource(); }

  // The raw sector `lsn` of the data track.
  static const uint8_t* BinSector(uint32_t lsn)
  {
    static const std::string bin = FileText(Fixture("two.bin"));
    return reinterpret_cast<const uint8_t*>(bin.data()) + 2352 * lsn;
  }
};

struct ScriptCase
{
  const char* script;
  const char* expected;
};

TEST_F(CdromTest, CommandsAnswerWithTheirCodesAndDelays)
{
  const std::string euro = HexText("for Euro");
  const std::string chip = HexText("CXD2940Q");
  const ScriptCase cases[] = {
    {"CdlSync", "CdlSync: int 3 after 2048: 02\n"},
    {"CdlNop", "CdlNop: int 3 after 2048: 00\n"},
    {"CdlForward", "CdlForward: int 2 after 2048: 02\n"},
    {"CdlStandby\nCdlStandby", "CdlStandby: int 2 after 2048: 02\nCdlStandby: int 2 after 2048: 22\n"},
    {"CdlSync\nCdlStop", "CdlSync: int 3 after 2048: 02\nCdlStop: int 2 after 2048: 00\n"},
    {"CdlPause\nwait", "CdlPause: int 3 after 262144: 00\nwait: int 2 after 2048: 02\n"},
    {"CdlInit\nwait", "CdlInit: int 3 after 2048: 02\nwait: int 2 after 2048: 02\n"},
    {"CdlReset", "CdlReset: int 3 after 2048: 02\n"},
    {"CdlID\nwait", "CdlID: int 3 after 2048: 02\nwait: int 2 after 2048: 00 80 00 00 56 45 4D 58\n"},
    {"CDlReadToc\nwait", "CDlReadToc: int 3 after 2048: 02\nwait: int 2 after 2048: 02\n"},
    {"CdlSetmode A0\nCdlGetparam", "CdlSetmode: int 3 after 2048: 02\nCdlGetparam: int 3 after 2048: 02 A0 01 01 00 00\n"},
    {"CdlSetfilter 05 07\nCdlGetparam",
     "CdlSetfilter: int 3 after 2048: 02\nCdlGetparam: int 3 after 2048: 02 00 05 07 00 00\n"},
    {"CdlTest 20", "CdlTest: int 3 after 2048: 98 06 10 C3\n"},
    {"CdlTest 22", "CdlTest: int 3 after 2048: "},
    {"CdlTest 23", "CdlTest: int 3 after 2048: "},
    // A seek from 00:00:00 to 00:02:00 crosses 150 sectors: 100 cycles each.
    {"CdlSetloc 00 02 00\nCdlSeekL\nwait",
     "CdlSetloc: int 3 after 2048: 02\nCdlSeekL: int 3 after 15000: 02\nwait: int 2 after 2048: 02\n"},
    // 20 sectors cost 2000 cycles; 5 or fewer the floor of 1000; 00:00:00 goes back to the seek target.
    {"CdlSetloc 00 02 00\nCdlSetloc 00 02 20\nCdlSeekP",
     "CdlSetloc: int 3 after 2048: 02\nCdlSetloc: int 3 after 2048: 02\nCdlSeekP: int 3 after 2000: 02\n"},
    {"CdlSetloc 00 02 00\nCdlSetloc 00 02 05\nCdlSeekL",
     "CdlSetloc: int 3 after 2048: 02\nCdlSetloc: int 3 after 2048: 02\nCdlSeekL: int 3 after 1000: 02\n"},
    {"CdlSetloc 00 02 20\nCdlSeekL\nwait\nCdlSetloc 00 00 00\nCdlSeekL",
     "CdlSetloc: int 3 after 2048: 02\nCdlSeekL: int 3 after 17000: 02\nwait: int 2 after 2048: 02\n"
     "CdlSetloc: int 3 after 2048: 02\nCdlSeekL: int 3 after 1000: 02\n"},
  };
  for (const ScriptCase& c : cases)
  {
    SCOPED_TRACE(c.script);
    CdromScriptSetUp();
    std::string expected = c.expected;
    if (std::string(c.script) == "CdlTest 22")
      expected += euro + "\n";
    else if (std::string(c.script) == "CdlTest 23")
      expected += chip + "\n";
    EXPECT_EQ(RunCdromScript(c.script), expected);
  }
}

TEST_F(CdromTest, TrackQueriesMatchTheTocCdInfoReads)
{
  const std::string toc = FileText(Fixture("two-toc.txt"));
  const std::regex line(R"(\n\s*(\d+): (\d\d):(\d\d):(\d\d))");
  std::vector<std::smatch> tracks;
  for (auto it = std::sregex_iterator(toc.begin(), toc.end(), line); it != std::sregex_iterator(); ++it)
    tracks.push_back(*it);
  ASSERT_GE(tracks.size(), 2u) << toc;
  ASSERT_EQ(tracks[0][1], "1");
  ASSERT_EQ(tracks[1][1], "2");
  // The image source presents the data track alone: one track, its lead-out where cd-info puts
  // the audio track.
  const auto msf = [](const std::smatch& m) { return fmt::format("{} {} {}", m[4].str(), m[3].str(), m[2].str()); };
  EXPECT_EQ(RunCdromScript("CdlGetTN\nCdlGetTD 01\nCdlGetTD 00\n"),
            "CdlGetTN: int 3 after 2048: 02 01 01\n"
            "CdlGetTD: int 3 after 2048: 02 " + msf(tracks[0]) + "\n" +
            "CdlGetTD: int 3 after 2048: 02 " + msf(tracks[1]) + "\n");
}

TEST_F(CdromTest, ReadSectorsByDmaEqualTheBin)
{
  // Without the whole-sector bit the data starts after the header and sub-header (2048 bytes);
  // with it at the header (2340 bytes).
  std::string out = RunCdromScript("CdlSetloc 00 02 03\nCdlReadN\nwait\ndma 512\nwait\nCdlPause\n");
  // The seek from 00:00:00 crosses 153 sectors.
  EXPECT_NE(out.find("CdlReadN: int 3 after 15300: 02\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wait: int 1 after " + std::to_string(cdromReadTime) + ": 22\n"), std::string::npos) << out;
  EXPECT_NE(out.find("dma 2048: " + CdromHex(BinSector(3) + 24, 2048) + "\n"), std::string::npos);
  EXPECT_NE(out.find("dma 2048: " + CdromHex(BinSector(3) + 24, 2048) + "\nwait: int 1"), std::string::npos);

  CdromScriptSetUp();
  out = RunCdromScript("CdlSetmode A0\nCdlSetloc 00 02 07\nCdlReadS\nwait\ndma 585\nwait\ndma 585\n");
  // Double speed halves the sector period.
  EXPECT_NE(out.find("wait: int 1 after " + std::to_string(cdromReadTime / 2) + ": 22\n"), std::string::npos) << out;
  EXPECT_NE(out.find("dma 2340: " + CdromHex(BinSector(7) + 12, 2340) + "\n"), std::string::npos);
  EXPECT_NE(out.find("dma 2340: " + CdromHex(BinSector(8) + 12, 2340) + "\n"), std::string::npos);
}

TEST_F(CdromTest, AutoPauseStopsAtTheEndOfFileSector)
{
  // Sector 30 carries the end-of-file bit: it is delivered, then the pause pair follows.
  const std::string out = RunCdromScript("CdlSetmode 02\nCdlSetloc 00 02 29\nCdlReadN\nwait\nwait\nwait\nwait\nwait\n");
  const std::string period = std::to_string(cdromReadTime);
  EXPECT_EQ(out, "CdlSetmode: int 3 after 2048: 02\nCdlSetloc: int 3 after 2048: 02\nCdlReadN: int 3 after 17900: 02\n"
                 "wait: int 1 after " + period + ": 22\nwait: int 1 after " + period + ": 22\n"
                 "wait: int 3 after 2048: 22\nwait: int 2 after 2048: 02\nwait: no response\n");
  EXPECT_EQ(cdromState.playPosition[2], 31);
}

TEST_F(CdromTest, ReadsPastTheSectorGiveZeroAndStayInside)
{
  const std::string out = RunCdromScript("CdlSetmode 20\nCdlSetloc 00 02 01\nCdlReadN\nwait\ndma 600\n");
  std::vector<uint8_t> expected(BinSector(1) + 12, BinSector(1) + 2352);
  expected.resize(2400, 0);
  EXPECT_NE(out.find("dma 2400: " + CdromHex(expected.data(), expected.size()) + "\n"), std::string::npos);
  EXPECT_EQ(cdromState.readPos, kCdromTransferBytes);
  EXPECT_EQ(RunCdromScript("data 4\n"), "data 4: 00 00 00 00\n");
  EXPECT_EQ(cdromState.readPos, kCdromTransferBytes);
}

TEST_F(CdromTest, DmaDestinationWrapsInsideIopRam)
{
  for (uint32_t i = 0; i < kCdromTransferBytes; i++)
    cdromState.transfer[i] = static_cast<uint8_t>(i * 7);
  cdromState.dataRequest = 1;
  cdromState.readPos = 0;
  cdromDma3Transfer(iopRamSize - 8, 0x00010004, 0x11000000);
  for (uint32_t i = 0; i < 8; i++)
  {
    EXPECT_EQ(iopMemBase[iopRamSize - 8 + i], cdromState.transfer[i]);
    EXPECT_EQ(iopMemBase[i], cdromState.transfer[8 + i]);
  }
}

TEST_F(CdromTest, RegisterRules)
{
  // A command under index 1 only records itself.
  cdromWriteReg0(1);
  cdromState.dataReady = 1;
  cdromWriteReg1(0x01);
  EXPECT_EQ(cdromState.lastCommand, 0x01);
  EXPECT_EQ(cdromState.dataReady, 0);
  EXPECT_EQ(cdromState.ctrl & 0x80, 0);
  // 7 in register 2 under index 1 clears ctrl, index included.
  cdromState.ctrl = 0x81;
  cdromWriteReg2(7);
  EXPECT_EQ(cdromState.ctrl, 0);
  // Register 3 after a CdlNop response: 0xE3 under index 1, 0xFF under index 0.
  EXPECT_EQ(RunCdromScript("CdlSetmode 00\n").substr(0, 11), "CdlSetmode:");
  cdromWriteReg0(0);
  cdromWriteReg1(0x01);
  cdromOnInterruptEvent();
  cdromWriteReg0(1);
  EXPECT_EQ(cdromReadReg3(), 0xE3);
  cdromWriteReg0(0);
  EXPECT_EQ(cdromReadReg3(), 0xFF);
  // The acknowledge schedules nothing when no second response waits.
  cdromWriteReg0(1);
  iopCpuRegs.pendingEvents = 0;
  cdromWriteReg3(7);
  EXPECT_EQ(cdromState.pendingCode, 0);
  EXPECT_EQ(iopCpuRegs.pendingEvents, 0u);
  // Unknown codes change nothing but the last command.
  cdromWriteReg0(0);
  cdromWriteReg1(0x17);
  EXPECT_EQ(cdromState.ctrl & 0x80, 0);
  EXPECT_EQ(iopCpuRegs.pendingEvents, 0u);
}

TEST_F(CdromTest, GetlocPAnswersTheRelativeSecondsInBcd)
{
  struct Case
  {
    uint8_t second;
    uint8_t relative;
  };
  for (const Case c : {Case{0x05, 0x03}, Case{0x00, 0xFE}, Case{0x12, 0x10}})
  {
    SCOPED_TRACE(c.second);
    CdromScriptSetUp();
    cdromState.position[0] = 0x01;
    cdromState.position[1] = c.second;
    cdromState.position[2] = 0x33;
    EXPECT_EQ(RunCdromScript("CdlGetlocP\n"),
              fmt::format("CdlGetlocP: int 3 after 2048: 01 01 01 {:02X} 33 01 {:02X} 33\n", c.relative, c.second));
  }
}

TEST_F(CdromTest, SaveStateResumesAMidSectorRead)
{
  RunCdromScript("CdlSetmode 20\nCdlSetloc 00 02 04\nCdlReadN\nwait\ndata 100\n");
  std::vector<uint8_t> data;
  memSavingState saver(data);
  ASSERT_TRUE(cdromFreeze(saver));
  EXPECT_EQ(data.size(), 32u + sizeof(CdromState));
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&cdromState),
                                    reinterpret_cast<uint8_t*>(&cdromState) + sizeof(CdromState));
  cdromReset();
  memLoadingState loader(data);
  ASSERT_TRUE(cdromFreeze(loader));
  EXPECT_EQ(std::memcmp(before.data(), &cdromState, sizeof(CdromState)), 0);
  EXPECT_EQ(cdromState.readPos, 100u);
  EXPECT_EQ(RunCdromScript("data 4\n"), "data 4: " + CdromHex(BinSector(4) + 12 + 100, 4) + "\n");

  // A position outside the sector is refused.
  uint64_t outside = kCdromTransferBytes + 1;
  std::memcpy(data.data() + 32 + offsetof(CdromState, readPos), &outside, sizeof(outside));
  memLoadingState bad(data);
  EXPECT_FALSE(cdromFreeze(bad));
  EXPECT_LE(cdromState.readPos, kCdromTransferBytes);

  // Another section's tag is refused.
  std::vector<uint8_t> other;
  memSavingState other_saver(other);
  other_saver.CheckSectionTag("cdvd");
  memLoadingState wrong(other);
  EXPECT_FALSE(cdromFreeze(wrong));
}

} // namespace

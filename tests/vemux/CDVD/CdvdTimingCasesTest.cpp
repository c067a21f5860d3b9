// The drive's timing functions against the single-precision timing model's case file
// (scripts/fixtures/cdvd/cdvd-timing-cases.py, whose header gives the format): the seek's cycles,
// the times it sets, the read-ahead and event 10 it leaves, the rotation time, the fast-CDVD
// halving and the read-ahead tick must equal the model's. A case file named on the command line
// is read instead of the one the build makes.
#include "CdvdDriveHarness.h"

#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/CaseFileLines.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

std::string g_case_file = CDVD_TIMING_CASES;

using Fields = std::map<std::string, int64_t>;

struct TimingCase
{
  std::string kind;
  Fields in;
  Fields out;
};

Fields ParseFields(std::istringstream& words)
{
  Fields fields;
  std::string word;
  while (words >> word && word != "|")
  {
    const size_t equals = word.find('=');
    fields[word.substr(0, equals)] = std::stoll(word.substr(equals + 1));
  }
  return fields;
}

TimingCase ParseCase(const std::string& line)
{
  std::istringstream words(line);
  TimingCase c;
  words >> c.kind;
  c.in = ParseFields(words);
  c.out = ParseFields(words);
  return c;
}

// The layer-1 start that the disc source reports for the case.
uint32_t g_layer1 = 0;
CdvdSourceApi g_layered_source;

int32_t QueryLayers(int32_t* dualType, uint32_t* layer1Start)
{
  *dualType = g_layer1 != 0 ? 1 : 0;
  *layer1Start = g_layer1;
  return 0;
}

class CdvdTimingCasesTest : public CdvdDriveTest
{
protected:
  uint32_t savedClock = 0;

  void SetUp() override
  {
    CdvdDriveTest::SetUp();
    savedClock = iopClockRate;
    g_layered_source = isoSourceApi;
    g_layered_source.queryLayers = QueryLayers;
    cdvdActiveSource = &g_layered_source;
  }

  void TearDown() override
  {
    iopClockRate = savedClock;
    g_emulator_config.Speedhacks.fastCDVD = false;
    CdvdDriveTest::TearDown();
  }

  static bool SectorReadyPending()
  {
    return (iopCpuRegs.pendingEvents & (1u << kIopEventCdvdSectorReady)) != 0;
  }

  // Event 10 as the case file gives it: -1 when it is not pending, else its cycles left.
  static void SetSectorReady(int64_t cyclesLeft)
  {
    cdvdCancelEvent(kIopEventCdvdSectorReady);
    if (cyclesLeft >= 0)
      iopScheduleEvent(kIopEventCdvdSectorReady, static_cast<int32_t>(cyclesLeft));
  }

  static int64_t SectorReady()
  {
    return SectorReadyPending() ? iopEventCyclesLeft(kIopEventCdvdSectorReady) : -1;
  }

  // The drive state the "seek" and "rotation" cases name.
  static void SetDisc(const Fields& in)
  {
    iopClockRate = static_cast<uint32_t>(in.at("clock"));
    cdvdState.discType = static_cast<uint8_t>(in.at("disc"));
    g_layer1 = static_cast<uint32_t>(in.at("layer1"));
    cdvdState.speedFactor = static_cast<uint32_t>(in.at("speed"));
    cdvdState.spindleCtrl = in.at("cav") ? 0x80 : 0x00;
  }

  static void CheckSeek(const TimingCase& c)
  {
    SetDisc(c.in);
    cdvdState.curSector = static_cast<uint32_t>(c.in.at("from"));
    cdvdState.seekTarget = cdvdState.curSector;
    cdvdState.spinning = static_cast<uint8_t>(c.in.at("spinning"));
    cdvdState.sectorsBuffered = static_cast<uint8_t>(c.in.at("buffered"));
    cdvdState.pendingAction = c.in.at("action") ? kCdvdActionSeek : kCdvdActionNone;
    cdvdState.blockSize = static_cast<uint32_t>(c.in.at("block"));
    cdvdState.rotationTime = static_cast<int32_t>(c.in.at("rotation"));
    cdvdState.driveStatus = 0;
    cdvdState.driveStatusLatch = 0;
    g_emulator_config.Speedhacks.fastCDVD = c.in.at("fast") != 0;
    SetSectorReady(c.in.at("ev10"));
    const int32_t cycles = cdvdStartSeek(static_cast<uint32_t>(c.in.at("to")), c.in.at("dvd") != 0,
                                         c.in.at("clv") != 0);
    EXPECT_EQ(cycles, c.out.at("ret"));
    EXPECT_EQ(cdvdState.sectorTime, c.out.at("sector"));
    EXPECT_EQ(cdvdState.rotationTime, c.out.at("rotation"));
    EXPECT_EQ(cdvdState.sectorsBuffered, c.out.at("buffered"));
    EXPECT_EQ(cdvdState.spinning, c.out.at("spinning"));
    EXPECT_EQ(SectorReady(), c.out.at("ev10"));
    EXPECT_EQ(cdvdState.driveStatus, c.out.at("status"));
    EXPECT_EQ(cdvdState.driveStatusLatch, c.out.at("latch"));
    EXPECT_EQ(cdvdState.atTarget, c.out.at("attarget"));
    EXPECT_EQ(cdvdState.seekTarget, c.in.at("to"));
  }

  static void CheckRotation(const TimingCase& c)
  {
    SetDisc(c.in);
    cdvdState.seekTarget = static_cast<uint32_t>(c.in.at("target"));
    EXPECT_EQ(cdvdRotationTime(c.in.at("dvd") != 0), c.out.at("ret"));
  }

  static void CheckDelay(const TimingCase& c)
  {
    g_emulator_config.Speedhacks.fastCDVD = c.in.at("fast") != 0;
    const int32_t delay = static_cast<int32_t>(c.in.at("n"));
    cdvdScheduleRead(delay);
    EXPECT_EQ(iopEventCyclesLeft(kIopEventCdvdRead), c.out.at("read"));
    SetSectorReady(-1);
    cdvdScheduleSectorReady(delay);
    EXPECT_EQ(SectorReady(), c.out.at("ready"));
  }

  static void CheckTick(const TimingCase& c)
  {
    cdvdState.sectorsBuffered = static_cast<uint8_t>(c.in.at("buffered"));
    cdvdState.readPending = static_cast<uint8_t>(c.in.at("pending"));
    cdvdState.sectorTime = static_cast<uint32_t>(c.in.at("sector"));
    g_emulator_config.Speedhacks.fastCDVD = c.in.at("fast") != 0;
    SetSectorReady(c.in.at("ev10"));
    // A status the tick never sets, to see whether it sets one.
    cdvdState.driveStatus = 0xFF;
    cdvdState.driveStatusLatch = 0;
    cdvdOnSectorReadyEvent();
    EXPECT_EQ(cdvdState.sectorsBuffered, c.out.at("buffered"));
    EXPECT_EQ(SectorReady(), c.out.at("ev10"));
    EXPECT_EQ(cdvdState.driveStatus, c.out.at("status") < 0 ? 0xFF : c.out.at("status"));
    EXPECT_EQ(cdvdState.driveStatusLatch, c.out.at("latch") < 0 ? 0 : c.out.at("latch"));
  }
};

TEST_F(CdvdTimingCasesTest, TimingEqualsTheModel)
{
  bool opened = false;
  const std::vector<std::string> lines = CaseFileLines(g_case_file, &opened);
  ASSERT_TRUE(opened) << g_case_file;
  ASSERT_FALSE(lines.empty());
  std::map<std::string, int> checked;
  for (const std::string& line : lines)
  {
    SCOPED_TRACE(line);
    const TimingCase c = ParseCase(line);
    if (c.kind == "seek")
      CheckSeek(c);
    else if (c.kind == "rotation")
      CheckRotation(c);
    else if (c.kind == "delay")
      CheckDelay(c);
    else if (c.kind == "tick")
      CheckTick(c);
    else
      ADD_FAILURE() << "unknown case kind";
    checked[c.kind]++;
    if (HasFailure())
      break;
  }
  for (const char* kind : {"seek", "rotation", "delay", "tick"})
    EXPECT_GT(checked[kind], 0) << kind;
}

} // namespace

int main(int argc, char** argv)
{
  return CaseFileTestMain(argc, argv, &g_case_file);
}

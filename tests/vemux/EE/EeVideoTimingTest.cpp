// The video timing: eeVideoTiming against the reference script's table field for field, the
// blanking signals against public facts of the console's video over emulated seconds, the
// per-field sequence at the start of each vertical blank, and the triggers of a recomputation.
#include "EeMachineFixture.h"
#include "common/LogRecorder.h"
#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/RunEETiming/EETimingRun.h"

#include "TestPaths.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GSFmvState.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSyncv = 0x12000060;
constexpr uint64_t kCmodNtsc = 2ull << 13;
constexpr uint64_t kCsrField = 1ull << 13;

using Block = std::map<std::string, std::string>;

std::vector<Block> ReferenceTable()
{
  const ToolResult run = RunTool("python3 " VEMUX_SOURCE_DIR "/scripts/ee-video-timing.py --table");
  EXPECT_EQ(run.status, 0);
  std::vector<Block> blocks(1);
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line))
  {
    if (line.empty())
      blocks.emplace_back();
    else if (line[0] == '#')
      blocks.back()["title"] = line;
    else
      blocks.back()[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  }
  return blocks;
}

// The display as the guest's GS set-up leaves it: alternating fields, or progressive.
void SetDisplay(bool alternating)
{
  eeGsPrivRegs.SMODE1 = alternating ? kCmodNtsc : 0;
  eeGsPrivRegs.SYNCV = alternating ? 1 : 0;
}

using EeVideoTimingTest = EeMachineTest;

TEST_F(EeVideoTimingTest, MatchesTheReferenceScriptFieldForField)
{
  const std::vector<Block> table = ReferenceTable();
  ASSERT_EQ(table.size(), 13u * 2 * 2 * 7);
  for (const Block& b : table)
  {
    SCOPED_TRACE(b.at("title"));
    g_emulator_config.GS.FramerateNTSC = static_cast<float>(std::strtod(b.at("FramerateNTSC").c_str(), nullptr));
    g_emulator_config.GS.FrameratePAL = static_cast<float>(std::strtod(b.at("FrameratePAL").c_str(), nullptr));
    gsCrtcInterlaced = static_cast<uint8_t>(std::stoul(b.at("gsCrtcInterlaced")));
    SetDisplay(b.at("progressive") == "0");
    gsVideoMode = static_cast<uint32_t>(std::stoul(b.at("gsVideoMode")));
    UpdateVSyncRate(true);

    EXPECT_EQ(videoModeVerticalRate(), std::strtod(b.at("rate").c_str(), nullptr));
    const VideoTiming& t = eeVideoTiming;
    EXPECT_EQ(t.framesPerSecond, std::strtod(b.at("framesPerSecond").c_str(), nullptr));
    const std::pair<const char*, uint32_t> kFields[] = {
      {"videoMode", t.videoMode},
      {"renderCycles", t.renderCycles},
      {"blankCycles", t.blankCycles},
      {"gsBlankCycles", t.gsBlankCycles},
      {"hsyncErrorCycles", t.hsyncErrorCycles},
      {"hRenderCycles", t.hRenderCycles},
      {"hBlankCycles", t.hBlankCycles},
      {"scanlinesPerFrame", t.scanlinesPerFrame},
    };
    for (const auto& [name, value] : kFields)
      EXPECT_EQ(std::to_string(value), b.at(name)) << name;
  }
}

TEST(EeVideoTimingRuns, VerticalBlanksOverTenEmulatedSeconds)
{
  struct Case
  {
    uint32_t mode;
    uint64_t least, most;
    uint32_t frame_lines;
  };
  // 59.94 and 50 fields a second.
  for (const Case& c : {Case{2, 599, 600, 525}, Case{3, 499, 501, 625}})
  {
    SCOPED_TRACE(c.mode);
    EETimingOptions options;
    options.video_mode = c.mode;
    options.cycles = 10 * kEeCyclesPerSecond;
    options.seed = c.mode;
    EETimingMachine machine;
    machine.Configure(options);
    machine.Run(options.cycles, options.seed, options.max_step);
    const EETimingResult result = machine.Result();
    EXPECT_GE(result.intc_raised[2], c.least);
    EXPECT_LE(result.intc_raised[2], c.most);
    EXPECT_EQ(result.intc_raised[3], result.guest_frame_count);
    EXPECT_EQ(eeVideoTiming.scanlinesPerFrame, c.frame_lines);
  }
}

TEST(EeVideoTimingRuns, AnNtscSecondHandsTheGSThreadOneVsyncPerField)
{
  EETimingOptions options;
  options.cycles = kEeCyclesPerSecond;
  const EETimingResult result = RunEETiming(options);
  EXPECT_GE(result.vblank_starts, 59u);
  EXPECT_LE(result.vblank_starts, 60u);
  EXPECT_EQ(result.gs_vsyncs, result.vblank_starts);
  EXPECT_EQ(result.intc_raised[2], result.vblank_starts);
}

TEST(EeVideoTimingRuns, SyncOffSuppressesTheBlankInterruptsButFramesStillCount)
{
  EETimingOptions options;
  options.cycles = kEeCyclesPerSecond / 2;
  options.sync_off = true;
  const EETimingResult result = RunEETiming(options);
  EXPECT_EQ(result.intc_raised[0] + result.intc_raised[2] + result.intc_raised[3], 0u);
  EXPECT_GE(result.guest_frame_count, 29u);
  EXPECT_EQ(result.gs_vsyncs, result.vblank_starts);
}

// Notes the GS hand-off (the vsyncs queued so far) and the pacing's next frame time in the log.
class PacingFrame : public FakeFrame
{
public:
  using FakeFrame::FakeFrame;
  void HandleGuestVsync() override
  {
    FakeFrame::HandleGuestVsync();
    Note("queued " + std::to_string(MTGS::QueuedFrameCount()));
    paced_from = VMManager::Internal::CurrentPacingState().next_frame_time;
  }
  void PollInputAndRecording() override
  {
    Note("queued " + std::to_string(MTGS::QueuedFrameCount()));
    paced_to = VMManager::Internal::CurrentPacingState().next_frame_time;
    FakeFrame::PollInputAndRecording();
  }
  uint64_t paced_from = 0;
  uint64_t paced_to = 0;
};

TEST_F(EeVideoTimingTest, TheVerticalBlankStartRunsTheFrameWorkInOrder)
{
  for (const bool running : {true, false})
  {
    SCOPED_TRACE(running ? "running" : "stopping");
    PacingFrame pacing(&log);
    vm_links.ticks_per_read = 1000;
    VMManager::Internal::StoreVMState(running ? VMRunState::Running : VMRunState::Stopping);
    VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Nominal);
    eeResetHardware();
    log.clear();
    const int32_t queued = MTGS::QueuedFrameCount();
    // The first vertical blank starts with the first event test.
    eeEventTest();
    const std::string q0 = "queued " + std::to_string(queued), q1 = "queued " + std::to_string(queued + 1);
    std::vector<std::string> expected = {"HandleGuestVsync", q0, q1, "PollInputAndRecording", "TickMemoryCards",
                                         "VBlankStart"};
    if (!running)
      expected.push_back("ExitExecution");
    EXPECT_EQ(log, expected);
    // The frame pacing ran between the two, only while the machine runs.
    EXPECT_EQ(pacing.paced_to != pacing.paced_from, running);
    EXPECT_NE(eeHwRegister32(EeReg::IntcStat) & (1u << 2), 0u);
  }
}

TEST_F(EeVideoTimingTest, WhatTriggersARecomputation)
{
  gsCrtcInterlaced = 1;
  gsPrivWrite64Display(kSyncv, 1);
  gsPrivWrite64Display(kSmode1, kCmodNtsc);
  gsSetVideoMode(2);
  EXPECT_EQ(eeVideoTiming.framesPerSecond, 0.5 * 59.94f);

  // The same mode and rate: nothing, not even the log line.
  {
    LogRecorder recorder;
    eeVideoTiming.renderCycles = 1;
    UpdateVSyncRate(false);
    EXPECT_EQ(eeVideoTiming.renderCycles, 1u);
    UpdateVSyncRate(true);
    EXPECT_EQ(eeVideoTiming.renderCycles, 4498396u);
    EXPECT_EQ(recorder.Text(), "UpdateVSyncRate: Mode Changed to NTSC.\n");
  }

  // SYNCV alone changes nothing until the next trigger; then the display counts as progressive.
  gsPrivWrite64Display(kSyncv, 0);
  EXPECT_EQ(eeVideoTiming.framesPerSecond, 0.5 * 59.94f);
  gsSetVideoMode(2);
  EXPECT_EQ(eeVideoTiming.framesPerSecond, 0.5 * static_cast<double>(59.94f + -0.11f));

  // CMOD 0 with the default NTSC rate: 59.83 Hz and a vertical blank of 23 scanlines. A 32-bit
  // store of SMODE1 does not re-time; a 64-bit write of a new value does.
  gsPrivWrite64Display(kSyncv, 1);
  gsSetVideoMode(2);
  gsPrivWrite32(kSmode1, 0);
  EXPECT_EQ(eeVideoTiming.framesPerSecond, 0.5 * 59.94f);
  gsPrivWrite64Display(kSmode1, kCmodNtsc);
  gsPrivWrite64Display(kSmode1, 0);
  EXPECT_EQ(videoModeVerticalRate(), static_cast<double>(59.94f + -0.11f));
  EXPECT_EQ(eeVideoTiming.blankCycles, 431888u);
}

TEST_F(EeVideoTimingTest, ChangesKeepTheEndsOfThePhasesInProgress)
{
  eeEventTest();
  gsSetVideoMode(3);
  const uint64_t hsync_end = eeHsyncCounter.startCycle + eeHsyncCounter.deltaCycles;
  const uint64_t vsync_end = eeVsyncCounter.startCycle + eeVsyncCounter.deltaCycles;
  eeGsPrivRegs.CSR = 0;
  gsSetVideoMode(2);
  EXPECT_EQ(eeHsyncCounter.startCycle + eeHsyncCounter.deltaCycles, hsync_end);
  EXPECT_EQ(eeVsyncCounter.startCycle + eeVsyncCounter.deltaCycles, vsync_end);
  // A change to another mode sets the FIELD bit.
  EXPECT_EQ(eeGsPrivRegs.CSR, kCsrField);
}

TEST_F(EeVideoTimingTest, UnknownModesAndUnusableRatesRunAtDefaults)
{
  LogRecorder recorder;
  gsSetVideoMode(1);
  EXPECT_EQ(videoModeVerticalRate(), 59.94);
  EXPECT_EQ(eeVideoTiming.scanlinesPerFrame, 526u);
  EXPECT_NE(recorder.Text().find("VEMUX-Counters: Unknown video mode detected"), std::string::npos);

  // A rate no field can be timed with falls back to the mode's default rate.
  SetDisplay(true);
  for (const float rate : {0.0f, -5.0f, 1e-9f})
  {
    SCOPED_TRACE(rate);
    g_emulator_config.GS.FrameratePAL = rate;
    gsVideoMode = 3;
    UpdateVSyncRate(true);
    EXPECT_EQ(eeVideoTiming.framesPerSecond, 25.0);
    EXPECT_EQ(eeVideoTiming.renderCycles + eeVideoTiming.blankCycles, kEeCyclesPerSecond / 50);
  }
  EXPECT_NE(recorder.Text().find("Refresh rate"), std::string::npos);
}

TEST_F(EeVideoTimingTest, ModeAndScanNamesForTheOverlay)
{
  const std::pair<uint32_t, const char*> kNames[] = {{0, "Unknown"},     {1, "Unknown"},   {2, "NTSC"},
                                                     {3, "PAL"},         {5, "SDTV 480p"}, {8, "HDTV 1080i"},
                                                     {11, "DVD PAL"},    {12, "Unknown"},  {0xFFFFFFFF, "Unknown"}};
  for (const auto& [mode, name] : kNames)
  {
    gsVideoMode = mode;
    EXPECT_STREQ(gsVideoModeName(), name);
  }
  SetDisplay(false);
  EXPECT_STREQ(gsScanModeName(), "Progressive");
  SetDisplay(true);
  EXPECT_STREQ(gsScanModeName(), "Interlaced (Field)");
  eeGsPrivRegs.SMODE2 = 2;
  EXPECT_STREQ(gsScanModeName(), "Interlaced (Frame)");
}

TEST_F(EeVideoTimingTest, FmvPlaybackSwitchesTheAspectRatioAndTheRenderer)
{
  ASSERT_TRUE(gs.StartGSThread());
  g_emulator_config.GS.FMVAspectRatioSwitch = FMVAspectRatioSwitchType::R16_9;
  g_emulator_config.GS.AspectRatio = AspectRatioType::R4_3;
  g_emulator_config.Gamefixes.SoftwareRendererFMV = true;
  g_emulator_config.GS.Renderer = GSRendererType::Vulkan;
  fmvPlaying = 0;
  ipuFmvStartPending = 1;
  ipuFmvActive = 1;
  ipuFmvLastDecodeCycle = eeCpuRegs.cycle;
  eeEventTest();
  EXPECT_EQ(fmvPlaying, 1);
  EXPECT_TRUE(g_fmv_playing) << "the GS learns of the video for its texture dumps";
  EXPECT_EQ(ipuFmvStartPending, 0);
  EXPECT_EQ(g_emulator_config.CurrentAspectRatio, AspectRatioType::R16_9);

  // 60,000,000 cycles without a decode end it at the next vertical blank start.
  const uint64_t last_decode = eeCpuRegs.cycle;
  while (fmvPlaying && eeCpuRegs.cycle - last_decode < 100000000)
  {
    eeCpuRegs.cycle = std::max(eeCpuRegs.cycle, eeCpuRegs.nextEventAt);
    eeEventTest();
  }
  EXPECT_GT(eeCpuRegs.cycle - last_decode, 60000000u);
  EXPECT_EQ(fmvPlaying, 0);
  EXPECT_FALSE(g_fmv_playing);
  EXPECT_EQ(ipuFmvActive, 0);
  EXPECT_EQ(g_emulator_config.CurrentAspectRatio, AspectRatioType::R4_3);
  MTGS::WaitGS(false, false, false);
  const std::vector<std::string> calls = gs.Inspect([](FakeMTGSLinks& l) { return l.calls; });
  std::vector<std::string> switches;
  for (const std::string& call : calls)
  {
    if (call.rfind("software", 0) == 0 || call.rfind("hardware", 0) == 0)
      switches.push_back(call);
  }
  EXPECT_EQ(switches, (std::vector<std::string>{"software 8", "hardware 0"}));
}

} // namespace

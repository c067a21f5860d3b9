// The GS thread queue with a producer (the test) and the real GS thread, against recorded GS
// entry calls. Also run under ThreadSanitizer.
#include "gs/Renderers/Common/FakeMTGSLinks.h"

#include "common/Assertions.h"
#include "common/Threading.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

FakeMTGSLinks* s_links;

class MTGSQueue : public testing::Test
{
protected:
  MTGSQueue()
  {
    saved_options_ = g_emulator_config.GS;
    saved_renderer_ = g_gs_renderer_type;
    MTGS::SetLinks(&links);
    MTGS::SetPresentWhileIdle(false);
    s_links = &links;
    GSMessages::SetSink([](std::string_view key, std::string_view, std::string_view message, float) {
      s_links->Record("osd " + std::string(key) + " " + std::string(message));
    });
  }
  ~MTGSQueue() override
  {
    MTGS::CloseGSThread();
    MTGS::SetLinks(nullptr);
    GSMessages::SetSink(nullptr);
    g_emulator_config.GS = saved_options_;
    g_gs_renderer_type = saved_renderer_;
  }

  void Open()
  {
    ASSERT_TRUE(MTGS::StartThread());
  }

  std::vector<std::string> Calls()
  {
    return links.Inspect([](FakeMTGSLinks& l) { return l.calls; });
  }

  FakeMTGSLinks links;
  VemuxConfig::GraphicsOptions saved_options_;
  GSRendererType saved_renderer_;
};

// Blocks the GS thread inside a call until released.
class GSThreadStall
{
public:
  void Hold()
  {
    MTGS::QueueGSThreadCall([this] {
      std::unique_lock lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_released; });
    });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_held; });
  }
  void Release()
  {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false, m_released = false;
};

TEST_F(MTGSQueue, OpensOnceServesAndTearsDownOnClose)
{
  Open();
  EXPECT_TRUE(MTGS::IsGSThreadOpen());
  // Already open: nothing reaches the thread.
  EXPECT_TRUE(MTGS::StartThread());
  MTGS::CloseGSThread();
  EXPECT_FALSE(MTGS::IsGSThreadOpen());
  // The same thread opens the GS again.
  Open();
  MTGS::CloseGSThread();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "teardown", "open", "teardown"}));

  links.open_result = false;
  EXPECT_FALSE(MTGS::StartThread());
  EXPECT_FALSE(MTGS::IsGSThreadOpen());
}

TEST_F(MTGSQueue, CommandsRunInOrderOnTheGSThread)
{
  Open();
  std::vector<int> order;
  std::thread::id gs_thread;
  for (int i = 0; i < 5; i++)
    MTGS::QueueGSThreadCall([&order, &gs_thread, i] {
      order.push_back(i);
      gs_thread = std::this_thread::get_id();
    });
  MTGS::QueueGSReset(false);
  MTGS::SendSimplePacket(MTGS::Command::SoftReset, 6, 0, 0);
  MTGS::WaitGS();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_NE(gs_thread, std::this_thread::get_id());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "reset soft", "gif paths 6"}));
}

TEST_F(MTGSQueue, VsyncsCarryTheRegistersAcrossTheRingEnd)
{
  g_emulator_config.GS.VsyncQueueSize = 1 << 30;
  Open();
  // Vsyncs of 18 entries with one or two single entries between them: the ring end falls inside
  // at least one vsync, whose trailing entries continue at entry 0.
  constexpr uint32_t kCount = 2 * (MTGS::kRingEntries / 19 + 2);
  for (uint32_t i = 0; i < kCount; i++)
  {
    links.ee_regs.PMODE = i;
    links.ee_regs.BGCOLOR = 0xB000000000ull + i;
    links.ee_regs.CSR = (i & 1) ? (1u << 13) : 0;
    links.ee_regs.IMR = 0x7F00 + (i & 0xFF);
    links.ee_regs.SIGLBLID = 0x5100000000000000ull + i;
    MTGS::QueueVsync((i & 2) != 0);
    MTGS::QueueGSReset(false);
    if (i >= kCount / 2)
      MTGS::QueueGSReset(false);
  }
  MTGS::WaitGS();
  EXPECT_EQ(MTGS::QueuedFrameCount(), 0);
  const std::vector<FakeMTGSLinks::Vsync> vsyncs = links.Inspect([](FakeMTGSLinks& l) { return l.vsyncs; });
  ASSERT_EQ(vsyncs.size(), kCount);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kCount; i++)
  {
    const FakeMTGSLinks::Vsync& v = vsyncs[i];
    // FIELD set in CSR means the odd field, passed as 0.
    const bool ok = v.field == ((i & 1) ? 0u : 1u) && v.registers_written == ((i & 2) != 0) && v.pmode == i &&
                    v.bgcolor == 0xB000000000ull + i && v.imr == 0x7F00 + (i & 0xFF) &&
                    v.siglblid == 0x5100000000000000ull + i;
    wrong += ok ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(MTGSQueue, ThirdQueuedVsyncWaitsUntilTheGSThreadRanOne)
{
  g_emulator_config.GS.VsyncQueueSize = 2;
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool go = false;
  std::atomic<int> finished{0};
  links.on_vsync = [&] {
    std::unique_lock lock(gate_mutex);
    gate.wait(lock, [&] { return go; });
    finished++;
  };
  Open();
  MTGS::QueueVsync(false);
  MTGS::QueueVsync(false);
  EXPECT_EQ(MTGS::QueuedFrameCount(), 2);
  int finished_when_back = -1;
  std::thread producer([&] {
    MTGS::QueueVsync(false);
    finished_when_back = finished.load();
  });
  {
    std::lock_guard lock(gate_mutex);
    go = true;
  }
  gate.notify_all();
  producer.join();
  EXPECT_GE(finished_when_back, 1);
  MTGS::WaitGS();
  EXPECT_EQ(finished.load(), 3);
  EXPECT_EQ(MTGS::QueuedFrameCount(), 0);
}

TEST_F(MTGSQueue, HardwareResetDiscardsQueuedCommandsAndVsyncs)
{
  g_emulator_config.GS.VsyncQueueSize = 100;
  Open();
  GSThreadStall stall;
  stall.Hold();
  bool ran = false;
  MTGS::QueueVsync(false);
  MTGS::QueueVsync(false);
  MTGS::QueueGSThreadCall([&ran] { ran = true; });
  EXPECT_EQ(MTGS::QueuedFrameCount(), 2);
  MTGS::QueueGSReset(true);
  EXPECT_EQ(MTGS::QueuedFrameCount(), 0);
  stall.Release();
  MTGS::WaitGS();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(links.Inspect([](FakeMTGSLinks& l) { return l.vsyncs.empty(); }));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "reset hardware"}));
}

TEST_F(MTGSQueue, GifPathPacketsTransferAndReleaseTheirBytes)
{
  Open();
  for (uint32_t path = 0; path < 3; path++)
    for (uint32_t i = 0; i < 64; i++)
      links.path_buffers[path][i] = static_cast<uint8_t>(path * 64 + i);
  MTGS::QueueGIFPathPacket({16, 32}, 2);
  MTGS::QueueGIFPathPacket({0, 16}, 0);
  // A release transfers nothing but still gives its bytes back.
  MTGS::QueueGIFPathRelease(48, 1);
  MTGS::WaitGS();
  const auto transfers = links.Inspect([](FakeMTGSLinks& l) { return l.transfers; });
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0], std::vector<uint8_t>(links.path_buffers[2].begin() + 16, links.path_buffers[2].begin() + 48));
  EXPECT_EQ(transfers[1], std::vector<uint8_t>(links.path_buffers[0].begin(), links.path_buffers[0].begin() + 16));
  for (const auto& bytes : links.queued_bytes)
    EXPECT_EQ(bytes.load(), 0);
}

TEST_F(MTGSQueue, VU1PacketsWaitForTheVU1ThreadAndReleaseSizeAndPadding)
{
  Open();
  links.path_buffers[0][32] = 0x99;
  links.queued_bytes[0] = 48 + 8;
  MTGS::QueueMTVUPacket(1);
  // The GS thread waits for the VU1 thread's count without holding the serving mutex.
  std::thread vu1([&] { links.PushVU1Packet(32, 48, 8); });
  vu1.join();
  MTGS::WaitGS();
  auto transfers = links.Inspect([](FakeMTGSLinks& l) { return l.transfers; });
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].size(), 48u);
  EXPECT_EQ(transfers[0][0], 0x99);
  EXPECT_EQ(links.queued_bytes[0].load(), 0);
  EXPECT_EQ(links.VU1PacketsOutstanding(), 0u);

  // A count without a descriptor: nothing is transferred and nothing taken from the queue.
  links.vu1_semaphore.release();
  MTGS::QueueMTVUPacket(1);
  MTGS::WaitGS();
  transfers = links.Inspect([](FakeMTGSLinks& l) { return l.transfers; });
  EXPECT_EQ(transfers.size(), 1u);
  EXPECT_EQ(links.VU1PacketsOutstanding(), 0u);
}

TEST_F(MTGSQueue, WeakWaitForVU1ReturnsOnceTheGSThreadTookAPacket)
{
  Open();
  // Each descriptor the VU1 thread queues has its command in the ring.
  for (uint32_t i = 0; i < 2; i++)
  {
    links.PushVU1Packet(16 * i, 16, 0);
    MTGS::QueueMTVUPacket(1);
  }
  const uint32_t before = links.VU1PacketsOutstanding();
  MTGS::WaitGSForMTVU(true);
  EXPECT_LT(links.VU1PacketsOutstanding(), std::max(before, 1u));
  MTGS::WaitGS();
  EXPECT_EQ(links.VU1PacketsOutstanding(), 0u);
  EXPECT_EQ(links.Inspect([](FakeMTGSLinks& l) { return l.transfers.size(); }), 2u);
}

TEST_F(MTGSQueue, FifoReadFollowsTheDownloadModeAndRenderer)
{
  struct Case
  {
    uint8_t mode;
    GSRendererType renderer;
    const char* call;   // what the GS entry layer saw, or null
    uint64_t first;     // the first word read
  };
  const Case cases[] = {
    {0, GSRendererType::Vulkan, "read fifo 2", 0xF1F0000000000000ull},
    {3, GSRendererType::Vulkan, "read now 2 17 34 51", 0xAAAA000000000000ull},
    {4, GSRendererType::Vulkan, nullptr, 0},
    {4, GSRendererType::Software, "read fifo 2", 0xF1F0000000000000ull},
    {3, GSRendererType::Software, "read fifo 2", 0xF1F0000000000000ull},
  };
  Open();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(static_cast<int>(c.renderer));
    g_emulator_config.GS.HWDownloadMode = c.mode;
    g_gs_renderer_type = c.renderer;
    links.Inspect([](FakeMTGSLinks& l) { l.calls.clear(); return 0; });
    uint64_t data[4] = {1, 1, 1, 1};
    MTGS::QueueReadFIFO(data, 2);
    EXPECT_EQ(data[0], c.first);
    EXPECT_EQ(data[3], c.first ? c.first + 3 : 0);
    EXPECT_EQ(Calls(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
}

TEST_F(MTGSQueue, FreezeRunsOnTheGSThreadWithSyncedRegistersForALoad)
{
  Open();
  links.ee_regs.SIGLBLID = 0xABCD;
  uint8_t block[8];
  GSFreezeData data{8, block};
  MTGS::FreezeRequest request{&data, 99};
  MTGS::Freeze(0, &request);
  EXPECT_EQ(request.result, 0);
  EXPECT_EQ(links.Inspect([](FakeMTGSLinks& l) { return l.freeze_regs.SIGLBLID; }), 0xABCDu);
  GSFreezeData empty{0, nullptr};
  request = {&empty, 99};
  MTGS::Freeze(2, &request);
  EXPECT_EQ(request.result, -1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "freeze 0", "freeze 2"}));
}

TEST_F(MTGSQueue, SettingsRendererAndWindowCallsReachTheGSThread)
{
  Open();
  g_emulator_config.GS.VsyncQueueSize = 5;
  MTGS::ApplySettings();
  g_emulator_config.GS.VsyncQueueSize = 2;
  MTGS::GameChanged();
  MTGS::SetVSyncMode(static_cast<GSVSyncMode>(2), true);
  // The message is shown on the producer's thread: wait so it lands after the calls before.
  MTGS::WaitGS();
  g_gs_renderer_type = GSRendererType::Vulkan;
  g_emulator_config.GS.deinterlace_mode = static_cast<GSInterlaceMode>(3);
  MTGS::FlipSoftwareRendering();
  links.vm_running = false;
  MTGS::ResizeDisplayWindow(800, 600, 1.0f);
  MTGS::UpdateDisplayWindow();
  MTGS::PresentCurrentFrame();
  // With the machine running the thread does not present on its own, so what it records does not
  // depend on how long the idle presentation stays switched on.
  MTGS::WaitGS();
  links.vm_running = true;
  MTGS::SetPresentWhileIdle(true);
  MTGS::PresentCurrentFrame(); // nothing while the thread presents on its own
  MTGS::SetPresentWhileIdle(false);
  MTGS::WaitGS();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "update config 5", "game changed", "vsync mode 2 throttle",
                                               "osd SwitchRenderer Switching to Software Renderer...", "software 3", "resize 800x600", "redisplay", "recreate window",
                                               "redisplay", "redisplay", "redisplay"}));

  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(MTGS::SaveMemorySnapshot(4, 3, true, false, &w, &h, &pixels));
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(pixels.size(), 12u);
  MTGS::CloseGSThread();
  EXPECT_FALSE(MTGS::SaveMemorySnapshot(4, 3, true, false, &w, &h, &pixels));
}

} // namespace

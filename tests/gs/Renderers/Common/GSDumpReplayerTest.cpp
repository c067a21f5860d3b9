// The GS dump replayer playing through the real GS thread queue into a GS state, with the
// machine's side and the clock recorded. Also run under ThreadSanitizer.
#include "gs/GSScratchDirectory.h"
#include "gs/GSStateFixture.h"
#include "gs/Renderers/Common/FakeMTGSLinks.h"

#include "common/Error.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayerLinks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t kKnownCrc = 0x00C0FFEE;

// The machine side of the replayer, with a clock that moves only when it is waited on.
class FakeReplayerLinks final : public GSDumpReplayerLinks
{
public:
  explicit FakeReplayerLinks(FakeMTGSLinks& mtgs) : m_mtgs(mtgs)
  {
    for (std::vector<uint8_t>& buffer : mtgs.path_buffers)
      buffer.assign(16u << 20, 0);
  }

  void InstallReplayerProviders() override { installed++; }
  void ClearProviders() override { installed--; }
  float CurrentTargetSpeed() override { return speed; }
  void HandleGuestVsync() override { vsync_ticks.push_back(ticks); }
  bool ShouldStopExecution() override { return vsync_ticks.size() >= stop_after; }
  GSPrivilegedRegs& EERegisters() override { return m_mtgs.ee_regs; }
  bool AppendGifPathPacket(uint32_t path, const uint8_t* data, uint32_t size, uint32_t* offset) override
  {
    if (size > buffer_room)
      return false;
    *offset = m_offsets[path];
    if (size)
      std::memcpy(m_mtgs.path_buffers[path].data() + *offset, data, size);
    m_offsets[path] += size;
    return true;
  }
  std::string LookupSerialByCRC(uint32_t crc) override { return crc == kKnownCrc ? "SLUS_299.17" : ""; }

  uint64_t TicksPerSecond() override { return 2000000; }
  uint64_t CurrentTicks() override { return ticks; }
  void SleepMs(uint32_t ms) override
  {
    sleeps.push_back(ms);
    ticks += uint64_t{ms} * 2000;
  }
  void SpinForHalfMicrosecond() override { ticks++; }

  int installed = 0;
  float speed = 0.0f;
  size_t stop_after = 1000;
  // Larger transfers do not fit in the path's buffer.
  uint32_t buffer_room = 16u << 20;
  uint64_t ticks = 5000000;
  std::vector<uint64_t> vsync_ticks;
  std::vector<uint32_t> sleeps;

private:
  FakeMTGSLinks& m_mtgs;
  uint32_t m_offsets[3] = {};
};

class GSDumpReplay : public GSStateTest
{
protected:
  GSDumpReplay()
  {
    MTGS::SetLinks(&mtgs);
    GSDumpReplayer::SetLinks(&machine);
  }
  ~GSDumpReplay() override
  {
    MTGS::CloseGSThread();
    if (GSDumpReplayer::IsDumpLoaded())
      GSDumpReplayer::Unload();
    MTGS::SetLinks(nullptr);
    GSDumpReplayer::SetLinks(nullptr);
    VMManager::ChangeVMState(VMState::None);
  }

  // A dump of the packets given, with a 16-byte state.
  std::string WritePackets(const std::function<void(GSDumpBase&)>& packets)
  {
    uint8_t state[16] = {};
    GSPrivilegedRegs regs{};
    std::unique_ptr<GSDumpBase> dump = GSDumpBase::CreateUncompressed(dir.File("small"), "SLUS_299.17", 1, 0, 0,
                                                                      nullptr, GSFreezeData{16, state}, regs);
    packets(*dump);
    EXPECT_TRUE(dump->Close());
    return dump->GetFileName();
  }

  GSScratchDirectory dir;
  FakeMTGSLinks mtgs;
  FakeReplayerLinks machine{mtgs};
};

bool SameDraws(const std::vector<RecordedDraw>& a, const std::vector<RecordedDraw>& b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
  {
    if (a[i].vertices.size() != b[i].vertices.size() || a[i].indices != b[i].indices || a[i].prim != b[i].prim ||
        std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(GSDrawVertex)) != 0)
      return false;
  }
  return true;
}

TEST_F(GSDumpReplay, ThreeFieldsReplayToTheSameLocalMemoryAndDraws)
{
  // Something in memory before the dump starts, carried by the dump's state.
  GifStream before;
  AppendUpload(before, 0x100, 1, 0, 0, 0, 32, 32, RandomBytes(32 * 32 * 4, 1));
  Send(before);
  SetUpDrawing();
  Write({{0x47, 0x30000}}); // depth test always passes

  std::vector<uint8_t> state(kGSStateBlockSize);
  GSFreezeData freeze{kGSStateBlockSize, state.data()};
  ASSERT_EQ(gs->SerializeState(freeze, false), 0);
  gs->dump = GSDumpBase::CreateUncompressed(dir.File("three"), "SLUS_299.17", kKnownCrc, 0, 0, nullptr, freeze,
                                            privileged_);
  for (uint32_t field = 0; field < 3; field++)
  {
    GifStream s;
    AppendUpload(s, 0x200, 1, 0, field * 8, field * 4, 16, 16, RandomBytes(16 * 16 * 4, 10 + field), 7);
    s.Tag(1, GifStream::kPacked, {0x1, 0x5, 0x5}, true, 6, true)
      .PackedRGBA(field * 50, 90, 200, 128)
      .PackedXYZ2(static_cast<uint16_t>(field * 160), 0, 1)
      .PackedXYZ2(static_cast<uint16_t>(field * 160 + 320), 320, 1);
    Send(s);
    privileged_.CSR = field & 1 ? 0x2000 : 0;
    EXPECT_FALSE(gs->dump->AddVsyncPacket(field & 1, false, &privileged_));
  }
  EXPECT_TRUE(gs->dump->Close());
  gs->dump.reset();
  gs->FlushPending(GSFlushReason::UNKNOWN);
  const std::vector<uint8_t> memory(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);
  const std::vector<RecordedDraw> draws = gs->draws;
  ASSERT_FALSE(draws.empty());

  // A fresh GS behind the GS thread; the dump's state loads through the state's own loader.
  Rebuild();
  mtgs.on_transfer = [this](const uint8_t* data, uint32_t quadwords) { gs->TransferPackets(data, quadwords); };
  mtgs.on_freeze = [this](int32_t mode, GSFreezeData* data) { return mode == 0 ? gs->DeserializeState(data) : -1; };
  ASSERT_TRUE(MTGS::StartThread());
  Error error;
  ASSERT_TRUE(GSDumpReplayer::Initialize(dir.File("three.gs").c_str(), &error)) << error.description;
  EXPECT_EQ(machine.installed, 1);
  EXPECT_EQ(GSDumpReplayer::GetDumpSerial(), "SLUS_299.17");
  EXPECT_EQ(GSDumpReplayer::GetDumpCRC(), kKnownCrc);
  machine.stop_after = 3;
  GSDumpReplayer::CpuReset();
  GSDumpReplayer::CpuExecute();
  MTGS::QueueGSThreadCall([this] { gs->FlushPending(GSFlushReason::UNKNOWN); });
  MTGS::WaitGS();

  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), gs->mem.storage));
  EXPECT_TRUE(SameDraws(draws, gs->draws));
  const auto vsyncs = mtgs.Inspect([](FakeMTGSLinks& l) { return l.vsyncs; });
  ASSERT_EQ(vsyncs.size(), 3u);
  // The field comes from CSR in the registers recorded before each vsync.
  EXPECT_EQ(vsyncs[0].field, 1u);
  EXPECT_EQ(vsyncs[1].field, 0u);
  // The third vsync is the dump's last packet: taking it starts the next pass.
  EXPECT_EQ(GSDumpReplayer::GetFrameNumber(), 1);
  GSDumpReplayer::Unload();
  EXPECT_EQ(machine.installed, 0);
  EXPECT_FALSE(GSDumpReplayer::IsDumpLoaded());
}

TEST_F(GSDumpReplay, FrameNumberRestartsWithEachPassOfAnEndlessPlayback)
{
  const std::string path = WritePackets([](GSDumpBase& d) {
    GSPrivilegedRegs regs{};
    d.AddVsyncPacket(0, false, &regs);
    d.AddVsyncPacket(1, false, &regs);
  });
  mtgs.on_freeze = [](int32_t, GSFreezeData*) { return 0; };
  ASSERT_TRUE(MTGS::StartThread());
  ASSERT_TRUE(GSDumpReplayer::Initialize(path.c_str(), nullptr));
  EXPECT_EQ(GSDumpReplayer::RemainingLoops(), -1);
  GSDumpReplayer::CpuReset();
  // Registers, vsync, registers, vsync: the last vsync wraps the cursor (frame 0) and counts 1.
  const int32_t expected[] = {0, 1, 1, 1, 1, 2, 2, 1};
  for (int32_t frame : expected)
  {
    GSDumpReplayer::CpuStep();
    EXPECT_EQ(GSDumpReplayer::GetFrameNumber(), frame);
  }
  EXPECT_EQ(GSDumpReplayer::RemainingLoops(), -1);
  EXPECT_NE(VMManager::GetState(), VMState::Stopping);
}

TEST_F(GSDumpReplay, VsyncsArePacedToTheTargetSpeedOnTheInjectedClock)
{
  const std::string path = WritePackets([](GSDumpBase& d) {
    GSPrivilegedRegs regs{};
    for (int i = 0; i < 4; i++)
      d.AddVsyncPacket(0, false, &regs);
  });
  mtgs.on_freeze = [](int32_t, GSFreezeData*) { return 0; };
  ASSERT_TRUE(MTGS::StartThread());
  ASSERT_TRUE(GSDumpReplayer::Initialize(path.c_str(), nullptr));

  // 60 fields a second of 2 MHz ticks: (2000000 + 30) / 60 ticks apart, slept to within a
  // millisecond and spun the rest.
  machine.speed = 1.0f;
  machine.stop_after = 4;
  GSDumpReplayer::CpuReset();
  GSDumpReplayer::CpuExecute();
  ASSERT_EQ(machine.vsync_ticks.size(), 4u);
  for (uint64_t k = 0; k < 4; k++)
    EXPECT_EQ(machine.vsync_ticks[k] - machine.vsync_ticks[0], k * 33333);
  ASSERT_EQ(machine.sleeps.size(), 3u);
  EXPECT_EQ(machine.sleeps[0], 15u);

  // Unlimited speed plays as fast as the queue takes the packets.
  machine.speed = 0.0f;
  machine.vsync_ticks.clear();
  machine.sleeps.clear();
  GSDumpReplayer::CpuReset();
  GSDumpReplayer::CpuExecute();
  ASSERT_EQ(machine.vsync_ticks.size(), 4u);
  EXPECT_EQ(machine.vsync_ticks[3], machine.vsync_ticks[0]);
  EXPECT_TRUE(machine.sleeps.empty());
}

// Old PATH1 transfers fit in 16 KiB; a transfer the path's buffer cannot hold is skipped.
TEST_F(GSDumpReplay, TransfersBeyondTheOldPath1BufferOrThePathBufferAreSkipped)
{
  const std::string path = WritePackets([](GSDumpBase& d) {
    std::vector<uint8_t> data(16385, 0x42);
    d.AddTransferPacket(0, data.data(), 16384);
    d.AddTransferPacket(0, data.data(), 16385);
    d.AddTransferPacket(3, data.data(), 16385);
    d.AddTransferPacket(2, data.data(), 32);
  });
  mtgs.on_freeze = [](int32_t, GSFreezeData*) { return 0; };
  machine.buffer_room = 16384;
  ASSERT_TRUE(MTGS::StartThread());
  ASSERT_TRUE(GSDumpReplayer::Initialize(path.c_str(), nullptr));
  GSDumpReplayer::CpuReset();
  for (int i = 0; i < 4; i++)
    GSDumpReplayer::CpuStep();
  MTGS::WaitGS();
  const auto transfers = mtgs.Inspect([](FakeMTGSLinks& l) { return l.transfers; });
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0].size(), 16384u);
  EXPECT_EQ(transfers[1].size(), 32u);
  EXPECT_EQ(mtgs.queued_bytes[0].load(), 0);
  EXPECT_EQ(mtgs.queued_bytes[1].load(), 0);
  EXPECT_EQ(mtgs.queued_bytes[2].load(), 0);
}

TEST_F(GSDumpReplay, OldDumpSerialComesFromTheGameListAndBadFilesAreNamed)
{
  std::vector<uint8_t> old;
  const uint32_t head[2] = {kKnownCrc, 16};
  old.insert(old.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
  old.resize(old.size() + 16 + 8192);
  std::ofstream(dir.File("old.gs"), std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size());
  ASSERT_TRUE(GSDumpReplayer::Initialize(dir.File("old.gs").c_str(), nullptr));
  EXPECT_EQ(GSDumpReplayer::GetDumpSerial(), "SLUS_299.17");

  std::ofstream(dir.File("short.gs"), std::ios::binary).write("abc", 3);
  Error error;
  EXPECT_FALSE(GSDumpReplayer::Initialize(dir.File("short.gs").c_str(), &error));
  EXPECT_EQ(error.description, "Failed to open or read 'short.gs': Failed to read header.");
  EXPECT_FALSE(GSDumpReplayer::IsDumpLoaded());
}

} // namespace

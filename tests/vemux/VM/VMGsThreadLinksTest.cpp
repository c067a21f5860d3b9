// The GS thread's links into the running machine: installed with the machine's units unless the
// host installed its own, and answering from the machine's EE registers, download set-up, GIF
// path buffers, VM run state and VU1's PATH1 packet records.
#include "gs/GSStateFixture.h"
#include "gs/Renderers/Common/FakeMTGSLinks.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VM/VMGsThreadLinks.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(VMGsThreadLinks, AreInstalledOnlyWhereTheHostInstalledNone)
{
  MTGS::SetLinks(nullptr);
  vmInstallGsThreadLinks();
  EXPECT_EQ(MTGS::InstalledLinks(), &vmGsThreadLinks());

  FakeMTGSLinks own;
  MTGS::SetLinks(&own);
  vmInstallGsThreadLinks();
  EXPECT_EQ(MTGS::InstalledLinks(), &own);
  MTGS::SetLinks(nullptr);
}

TEST(VMGsThreadLinks, AnswerFromTheMachinesUnits)
{
  MTGSLinks& links = vmGsThreadLinks();
  EXPECT_EQ(&links.EERegisters(), &eeGsPrivRegs);

  vif1State.gsDownloadRegs[0] = 0x1111, vif1State.gsDownloadRegs[1] = 0x2222, vif1State.gsDownloadRegs[2] = 0x3333;
  uint64_t bitbltbuf = 0, trxpos = 0, trxreg = 0;
  links.EETransferRegisters(&bitbltbuf, &trxpos, &trxreg);
  EXPECT_EQ(bitbltbuf, 0x1111u);
  EXPECT_EQ(trxpos, 0x2222u);
  EXPECT_EQ(trxreg, 0x3333u);

  for (uint32_t path = 0; path < 3; path++)
  {
    EXPECT_EQ(&links.GifPathQueuedBytes(path), &gifUnit.paths[path].pendingReadBytes);
    EXPECT_EQ(links.GifPathBuffer(path), gifUnit.paths[path].packetBuffer);
  }

  const VMRunState saved = VMManager::GetState();
  VMManager::Internal::StoreVMState(VMRunState::Running);
  EXPECT_TRUE(links.IsVMRunning());
  EXPECT_FALSE(links.IsVMPaused());
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  EXPECT_FALSE(links.IsVMRunning());
  EXPECT_TRUE(links.IsVMPaused());
  VMManager::Internal::StoreVMState(saved);
}

// A program's PATH1 packet recorded by the VU1 thread is what the GS thread peeks and takes.
TEST(VMGsThreadLinks, TakeVu1PacketsFromTheGifUnitsRecords)
{
  MTGSLinks& links = vmGsThreadLinks();
  GifPath& path1 = gifUnit.paths[0];
  path1.Rewind();
  uint32_t offset = 0, size = 0, extra = 0;
  EXPECT_FALSE(links.PeekVU1Packet(&offset, &size, &extra));
  EXPECT_EQ(links.VU1PacketsOutstanding(), 0u);

  path1.packet = GifPacket{0x40, 0x60, 0, 16};
  path1.PushVuPacket();
  EXPECT_EQ(links.VU1PacketsOutstanding(), 1u);
  ASSERT_TRUE(links.PeekVU1Packet(&offset, &size, &extra));
  EXPECT_EQ(offset, 0x40u);
  EXPECT_EQ(size, 0x60u);
  EXPECT_EQ(extra, 16u);
  links.PopVU1Packet();
  EXPECT_EQ(links.VU1PacketsOutstanding(), 0u);
  path1.Rewind();
}

// Installed for a GS thread over the machine's GS (the null renderer on a recording device): an
// upload and a TRXDIR 1 request sent as a PATH3 packet reach the GS through the GIF unit's buffer,
// and the download read through the queue returns the uploaded bytes.
TEST(VMGsThreadLinks, CarryPath3PacketsAndDownloadsToTheMachinesGs)
{
  const VemuxConfig saved_config = g_emulator_config;
  const GSDeviceMaker saved_maker =
      GSSetDeviceMaker(RenderAPI::Vulkan, [](Error*) -> std::unique_ptr<GSDevice> {
        return std::make_unique<RecordingDevice>(8192);
      });
  // The GS opens without the on-screen UI.
  GSRendererLinks* const saved_ui = GSInstalledRendererLinks();
  GSRendererLinks without_ui;
  GSSetRendererLinks(&without_ui);
  g_emulator_config.GS.Renderer = GSRendererType::Null;
  gifUnit.Reset(false);
  MTGS::SetLinks(nullptr);
  vmInstallGsThreadLinks();
  ASSERT_TRUE(MTGS::StartThread());

  const std::vector<uint8_t> picture = RandomBytes(16 * 8 * 4, 3);
  GifStream s;
  AppendUpload(s, 0, 1, 0, 0, 0, 16, 8, picture);
  s.Tag(4, GifStream::kPacked, {0xE}, false, 0, true)
      .AddressData(0x50, BitBlt(0, 1, 0, 0, 0, 0))
      .AddressData(0x51, TrxPos(0, 0, 0, 0))
      .AddressData(0x52, TrxReg(16, 8))
      .AddressData(0x53, 1);
  EXPECT_EQ(gifUnit.TransferPacket(kGifTransferFifo, s.data(), 16 * s.qwords()), 16 * s.qwords());
  std::vector<uint8_t> read(picture.size());
  MTGS::QueueReadFIFO(reinterpret_cast<uint64_t*>(read.data()), static_cast<uint32_t>(read.size() / 16));
  EXPECT_EQ(read, picture);
  EXPECT_EQ(gifUnit.paths[2].pendingReadBytes.load(), 0);

  MTGS::WaitGS(false);
  MTGS::CloseGSThread();
  MTGS::SetLinks(nullptr);
  gifUnit.Reset(false);
  GSSetDeviceMaker(RenderAPI::Vulkan, saved_maker);
  GSSetRendererLinks(saved_ui);
  g_emulator_config = saved_config;
}

} // namespace

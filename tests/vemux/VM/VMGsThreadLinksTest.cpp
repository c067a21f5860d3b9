// The GS thread's links into the running machine: installed with the machine's units unless the
// host installed its own, and answering from the machine's EE registers, download set-up, GIF
// path buffers, VM run state and VU1's PATH1 packet records.
#include "gs/Renderers/Common/FakeMTGSLinks.h"

#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/GifUnit.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VM/VMGsThreadLinks.h"
#include "vemux/VMManager.h"

#include <gtest/gtest.h>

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

} // namespace

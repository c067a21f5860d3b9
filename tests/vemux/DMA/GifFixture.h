#pragma once

#include "GifPathLinks.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The GS thread queue installed over the links and running while this lives; at the end
// everything queued is run, the thread closed and the GIF unit and channel reset.
class GifGsThread
{
public:
  explicit GifGsThread(GifPathLinks& links)
  {
    MTGS::SetLinks(&links);
    EXPECT_TRUE(MTGS::StartThread());
  }
  ~GifGsThread()
  {
    MTGS::WaitGS(false);
    MTGS::CloseGSThread();
    MTGS::QueueGSReset(true);
    MTGS::SetLinks(nullptr);
    gifUnit.Reset(false);
    gifResetDma();
  }
  GifGsThread(const GifGsThread&) = delete;
  GifGsThread& operator=(const GifGsThread&) = delete;
};

// A reset GIF unit and DMA controller over a calloc'd EE memory block, with a running GS thread
// that takes the packets.
class GifTest : public ::testing::Test
{
protected:
  GifTest() : m_saved_config(g_emulator_config)
  {
    m_memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
    eeMemBase = m_memory;
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    dmacHeldStarts = 0;
    gifUnit.Reset(false);
    gifResetDma();
    eeHwRegister32(EeReg::DmacCtrl) = 1;
    eeHwRegister32(EeReg::DmacEnabler) = 0x1201;
    eeHwRegister32(EeReg::DmacEnableW) = 0x1201;
    links.on_transfer = [this](const uint8_t* data, uint32_t quadwords) {
      std::lock_guard lock(links.mutex);
      packets.push_back(quadwords);
      received.insert(received.end(), data, data + size_t{quadwords} * 16);
    };
    m_gs_thread = std::make_unique<GifGsThread>(links);
  }
  ~GifTest() override
  {
    m_gs_thread.reset();
    eeMemBase = nullptr;
    std::free(m_memory);
    g_emulator_config = m_saved_config;
  }

  // Waits until the GS thread has taken everything queued; the packet sizes in quadwords.
  std::vector<uint32_t> Packets()
  {
    MTGS::WaitGS(false);
    std::lock_guard lock(links.mutex);
    return packets;
  }
  std::vector<uint8_t> Received()
  {
    MTGS::WaitGS(false);
    std::lock_guard lock(links.mutex);
    return received;
  }

  // Runs due EE events (only the GIF channel's) until none is pending or `limit` passes.
  void RunGifEvents(int limit = 100000)
  {
    for (int i = 0; i < limit && (eeCpuRegs.pendingEvents & ((1u << kEeEventGifDma) | (1u << kEeEventGifMfifo)));
         i++)
    {
      if (eeCpuRegs.pendingEvents & (1u << kEeEventGifDma))
      {
        eeCpuRegs.pendingEvents &= ~(1u << kEeEventGifDma);
        gifDmaEvent();
      }
      else
      {
        eeCpuRegs.pendingEvents &= ~(1u << kEeEventGifMfifo);
        gifMfifoEvent();
      }
    }
  }

  GifPathLinks links;
  std::vector<uint32_t> packets;
  std::vector<uint8_t> received;

private:
  VemuxConfig m_saved_config;
  uint8_t* m_memory;
  std::unique_ptr<GifGsThread> m_gs_thread;
};

// GIF tag words.
inline std::vector<uint32_t> GifTag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, uint64_t regs)
{
  return {nloop | (eop ? 0x8000u : 0u), (flg << 26) | (nreg << 28), static_cast<uint32_t>(regs),
          static_cast<uint32_t>(regs >> 32)};
}

inline std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// Tag and data words of several parts, one after another.
inline std::vector<uint32_t> Join(std::vector<std::vector<uint32_t>> parts)
{
  std::vector<uint32_t> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An A+D quadword writing `value` to GS register `reg`.
inline std::vector<uint32_t> AdWrite(uint32_t reg, uint64_t value)
{
  return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32), reg, 0};
}

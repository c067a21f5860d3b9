// VU1's PATH1 with a GS thread behind it: the interpreter's own packet-size answers (one tag at a
// time while VU1 runs, the whole chain on a flush), the GIF unit and the GS registers the EE keeps
// reset, and a GS thread that hands each packet it takes to `on_transfer` or, without one, records
// it, through `Links`. Made after the VU machine is set up and destroyed before it is torn down.
#pragma once

#include "../DMA/GifFixture.h"
#include "vemux/VIF/VifState.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <typename Links = GifPathLinks>
class BasicVuPath1Thread
{
public:
  using Transfer = std::function<void(const uint8_t* data, uint32_t quadwords)>;

  explicit BasicVuPath1Thread(Transfer on_transfer = {})
  {
    g_emulator_config.Cpu.Recompiler.EnableVU1 = false;
    g_emulator_config.Gamefixes.XGKick = false;
    ResetGif();
    if (on_transfer)
      m_links.on_transfer = std::move(on_transfer);
    else
    {
      m_links.on_transfer = [this](const uint8_t* data, uint32_t quadwords) {
        std::lock_guard lock(m_links.mutex);
        m_packets.emplace_back(data, data + size_t{quadwords} * 16);
      };
    }
    m_thread = std::make_unique<GifGsThread>(m_links);
  }
  BasicVuPath1Thread(const BasicVuPath1Thread&) = delete;
  BasicVuPath1Thread& operator=(const BasicVuPath1Thread&) = delete;

  // The GIF unit and the GS registers the EE keeps (a SIGNAL left set changes how the next one is
  // taken), as after a reset. Call it once the GS thread has taken what was queued.
  static void ResetGif()
  {
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    std::memset(vif1State.gsDownloadRegs, 0, sizeof(vif1State.gsDownloadRegs));
    vif1State.gsDownloadSize = 0;
    gifUnit.Reset(false);
  }

  // The packets recorded since the last call, once the GS thread has taken everything queued.
  std::vector<std::vector<uint8_t>> TakePackets()
  {
    MTGS::WaitGS(false);
    std::lock_guard lock(m_links.mutex);
    return std::exchange(m_packets, {});
  }

  // The same, one packet after the other.
  std::vector<uint8_t> TakeBytes()
  {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& packet : TakePackets())
      bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
  }

private:
  Links m_links;
  std::vector<std::vector<uint8_t>> m_packets;
  std::unique_ptr<GifGsThread> m_thread;
};

using VuPath1Thread = BasicVuPath1Thread<>;

#pragma once

#include "vemux/GS/Renderers/Common/GSDumpFile.h"

#include <atomic>
#include <memory>

// The replayer's state that its overlay reads on the GS thread while the EE thread plays.
namespace GSDumpReplayerState {

struct State
{
  std::unique_ptr<GSDumpFile> dump;
  std::atomic<uint32_t> cursor{0};       // next packet
  std::atomic<int32_t> frame_number{0};  // vsyncs played in this pass
  std::atomic<uint32_t> packet_count{0};
};

extern State s;

} // namespace GSDumpReplayerState

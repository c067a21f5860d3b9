#include "vemux-gsrunner/HostDumpPlayback.h"

#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"

uint32_t g_host_dump_frame_number = 0;
uint32_t g_host_dump_loops_left = 1;

// The position is taken now and stored when the GS thread gets to the calls.
void Host::PumpMessagesOnCPUThread()
{
  MTGS::QueueGSThreadCall([frame = GSDumpReplayer::GetFrameNumber()] { g_host_dump_frame_number = frame; });
  MTGS::QueueGSThreadCall([loops = GSDumpReplayer::RemainingLoops()] { g_host_dump_loops_left = loops; });
}

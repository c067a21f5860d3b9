#include "vemux/IPU/IpuCommands.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

namespace VEMUX_ISA {

void ipuDecoderWorker()
{
  switch (ipuCommand.Code())
  {
    case kIpuIdec: ipuIdecStep(); break;
    case kIpuBdec: ipuBdecStep(); break;
    case kIpuVdec: ipuVdec(); break;
    case kIpuFdec: ipuFdec(); break;
    case kIpuSetiq: ipuSetiq(); break;
    case kIpuSetvq: ipuSetvq(); break;
    case kIpuCsc: ipuCsc(); break;
    case kIpuPack: ipuPack(); break;
    default:
      // No command has this code (10-15), or BCLR or SETTH met here after BUSY was set by hand:
      // the command ends at once.
      ipuEndCommand();
      break;
  }
}

} // namespace VEMUX_ISA

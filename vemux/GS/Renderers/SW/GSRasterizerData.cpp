#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include "vemux/GS/Renderers/SW/SWHeapBlock.h"

namespace VEMUX_ISA {

GSRasterizerData::~GSRasterizerData()
{
  SWHeapBlock::Release(buff);
}

} // namespace VEMUX_ISA

#include "vemux/GS/GSLocalMemory.h"

#include "common/Assertions.h"

#include "vemux/GS/GSFormatTable.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPixelAccess.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/GS/GSWrappedMemory.h"

#include <cstring>

namespace {
constexpr size_t kMirrors = 4;
}

GSLocalMemory::GSLocalMemory()
  : clut(this)
{
  storage = static_cast<uint8_t*>(GSAllocateWrappedMemory(kGSLocalMemorySize, kMirrors));
  if (!storage)
  {
    ReportAssertionFailure("\\vemux\\vemux\\GS\\GSLocalMemory", 55, "GSLocalMemory::GSLocalMemory",
                           "Failed to allocate GS memory storage.");
  }
  else
  {
    std::memset(storage, 0, kGSLocalMemorySize);
  }

  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: isa_avx2::GSLocalMemoryFunctions::InstallFormatFunctions(); break;
    case 1: isa_avx::GSLocalMemoryFunctions::InstallFormatFunctions(); break;
    default: isa_sse4::GSLocalMemoryFunctions::InstallFormatFunctions(); break;
  }
  GSFillFormatGeometry(g_gs_format_table);
  GSInstallPixelFunctions(g_gs_format_table);
}

GSLocalMemory::~GSLocalMemory()
{
  if (storage)
    GSFreeWrappedMemory(storage, kGSLocalMemorySize, kMirrors);
}

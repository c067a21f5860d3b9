#include "vemux/GS/GSLocalMemory.h"

#include "common/Assertions.h"

#include "vemux/GS/GSFormatTable.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPixelAccess.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/GS/GSWrappedMemory.h"

GSLocalMemoryOptions g_gs_local_memory_options;

namespace {
constexpr size_t kMirrors = 4;
}

GSLocalMemory::GSLocalMemory()
  : clut(this)
{
  // The memory is a new shared memory file's, which reads as zeros: its pages are made as the GS
  // first touches them, not all at once here.
  storage = static_cast<uint8_t*>(GSAllocateWrappedMemory(kGSLocalMemorySize, kMirrors));
  if (!storage)
  {
    ReportAssertionFailure("\\vemux\\vemux\\GS\\GSLocalMemory", 55, "GSLocalMemory::GSLocalMemory",
                           "Failed to allocate GS memory storage.");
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

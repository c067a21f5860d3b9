#include "vemux/IOP/IopMemory.h"

#include "vemux/IOP/IopCpuProvider.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPieceSize = 0x1000;

// Walks [address, address + size) in pieces that never cross a 4 KiB boundary, handing each
// piece's host memory to `visit`; stops at the first page the table does not map. Returns what
// `visit` last returned, or `unmapped` at such a page.
template <typename Visit>
int WalkPieces(uint8_t* const* table, uint32_t address, uint32_t size, int unmapped, Visit visit)
{
  uint32_t done = 0;
  while (done < size)
  {
    const uint32_t physical = (address + done) & 0x1FFFFFFF;
    uint8_t* page = table[physical >> 16];
    if (!page)
      return unmapped;
    const uint32_t piece = std::min(size - done, kPieceSize - (physical & (kPieceSize - 1)));
    const int result = visit(page + (physical & 0xFFFF), done, piece);
    if (result != 0)
      return result;
    done += piece;
  }
  return 0;
}

} // namespace

bool iopMemSafeReadBytes(uint32_t address, void* destination, uint32_t size)
{
  uint8_t* out = static_cast<uint8_t*>(destination);
  return WalkPieces(iopMemReadTable(), address, size, 1, [out](const uint8_t* memory, uint32_t done, uint32_t piece) {
           std::memcpy(out + done, memory, piece);
           return 0;
         }) == 0;
}

bool iopMemSafeWriteBytes(uint32_t address, const void* source, uint32_t size)
{
  const uint8_t* in = static_cast<const uint8_t*>(source);
  return WalkPieces(iopMemWriteTable(), address, size, 1,
                    [in, address](uint8_t* memory, uint32_t done, uint32_t piece) {
                      std::memcpy(memory, in + done, piece);
                      activeIopCpu->Clear(address + done, (piece + 3) / 4);
                      return 0;
                    }) == 0;
}

int iopMemSafeCmpBytes(uint32_t address, const void* data, uint32_t size)
{
  const uint8_t* in = static_cast<const uint8_t*>(data);
  return WalkPieces(iopMemWriteTable(), address, size, -1, [in](const uint8_t* memory, uint32_t done, uint32_t piece) {
    return std::memcmp(memory, in + done, piece);
  });
}

// The image file behind the drive: opening and closing it, reads on the IOP thread, and the write
// queue that the I/O thread drains into the file, turning all-zero blocks into holes.
#include "vemux/DEV9/ATA/AtaDrive.h"

#include "common/FileSystem.h"
#include "common/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using namespace ata;

namespace {

bool AllZero(const uint8_t* data, int64_t length)
{
  return std::all_of(data, data + length, [](uint8_t b) { return b == 0; });
}

constexpr std::align_val_t kCacheLine{64};

} // namespace

void ata::CacheLineDelete::operator()(uint8_t* bytes) const
{
  ::operator delete[](bytes, kCacheLine);
}

AlignedBytes ata::AllocateAligned(size_t length)
{
  return AlignedBytes(new (kCacheLine) uint8_t[length]);
}

int32_t AtaDrive::Open(const std::string& path)
{
  std::memset(transferBuffer.get(), 0, kTransferPiece);
  LogInfo("DEV9: ATA: HddFile : %s", path.c_str());
  if (!FileSystem::IsRegularFile(path.c_str()))
    return -1;
  int64_t size = -1;
  if (!hddImage.open(path) || (size = hddImage.size()) < 0)
  {
    LogError("DEV9: ATA: Failed to open HDD image '%s'", path.c_str());
    hddImage.close();
    return -1;
  }
  hddImageSize = size;
  lba48Supported = size > 0x1FFFFFFE00;
  CreateHDDinfo(static_cast<uint64_t>(size / kSectorSize));

  // Holes need no attribute here: the image is treated as sparse until punching one fails.
  hddSparse = true;
  hddSparseBlockSize = hddImage.blockSize();
  hddSparseBlock.assign(hddSparseBlockSize, 0);
  hddSparseBlockStart = -1;
  hddSparseBlockValid = false;

  {
    const std::scoped_lock lock(ioMutex);
    ioWrite = false;
    ioThreadIdle = false;
  }
  ioClose = false;
  ioThread = std::thread(&AtaDrive::IO_Thread, this);
  ioRunning = true;
  return 0;
}

void AtaDrive::Close()
{
  if (ioRunning)
  {
    ioClose = true;
    {
      const std::scoped_lock lock(ioMutex);
      ioWrite = true;
    }
    ioReady.notify_all();
    ioThread.join();
    ioRunning = false;
  }
  DropSpareBuffers();
  DropSparse();
  hddImage.close();
  hddImageSize = 0;
}

void AtaDrive::DropSparse()
{
  hddSparse = false;
  hddSparseBlock.clear();
  hddSparseBlock.shrink_to_fit();
  hddSparseBlockValid = false;
}

void AtaDrive::IO_Thread()
{
  while (true)
  {
    {
      std::unique_lock lock(ioMutex);
      ioThreadIdle = true;
      ioThreadIdleCv.notify_all();
      ioReady.wait(lock, [this] { return ioWrite; });
      ioThreadIdle = false;
    }
    while (IO_Write())
    {
    }
    if (ioClose && queuedWrites == 0)
    {
      ioClose = false;
      const std::scoped_lock lock(ioMutex);
      ioThreadIdle = true;
      ioThreadIdleCv.notify_all();
      return;
    }
  }
}

bool AtaDrive::IO_Write()
{
  WriteQueueEntry entry;
  if (!writeQueue.TryDequeue(entry))
  {
    const std::scoped_lock lock(ioMutex);
    ioWrite = false;
    return false;
  }
  const int64_t offset = entry.lba * kSectorSize;
  const bool written = hddSparse ? WriteSparse(offset, entry.data.get(), entry.length)
                                 : hddImage.writeAt(offset, entry.data.get(), static_cast<size_t>(entry.length));
  if (!written)
  {
    LogError("DEV9: ATA: File write error");
    writeFault = true;
  }
  KeepSpareBuffer(std::move(entry.data), entry.capacity);
  {
    const std::scoped_lock lock(ioMutex);
    queuedWrites--;
    queuedWriteBytes -= entry.length;
  }
  // A reader waiting for the queue to drain, or a write command waiting for room, looks again.
  if (queuedWriteBytes <= kQueueResumeBytes)
    ioThreadIdleCv.notify_all();
  return true;
}

bool AtaDrive::WriteSparse(int64_t offset, const uint8_t* data, int64_t length)
{
  const int64_t blockSize = static_cast<int64_t>(hddSparseBlockSize);
  const int64_t end = offset + length;
  // Pieces with data are written together, in one call per run of them.
  int64_t runStart = offset;
  auto flushRun = [&](int64_t runEnd) {
    const bool written = runEnd == runStart ||
                         hddImage.writeAt(runStart, data + (runStart - offset), static_cast<size_t>(runEnd - runStart));
    runStart = runEnd;
    return written;
  };
  for (int64_t position = offset; position < end;)
  {
    const int64_t blockStart = position / blockSize * blockSize;
    const int64_t pieceEnd = std::min(end, blockStart + blockSize);
    const int64_t pieceLength = pieceEnd - position;
    const uint8_t* piece = data + (position - offset);
    if (blockStart != hddSparseBlockStart)
    {
      hddSparseBlockStart = blockStart;
      hddSparseBlockValid = false;
    }
    if (AllZero(piece, pieceLength))
    {
      if (!flushRun(position))
        return false;
      const ZeroResult result = SparseZero(position, pieceLength);
      if (result == ZeroResult::WriteFailed)
        return false;
      if (result == ZeroResult::HoleRefused)
      {
        LogError("DEV9: ATA: File sparse write error (%s)", std::strerror(errno));
        DropSparse();
        return hddImage.writeAt(position, piece, static_cast<size_t>(end - position));
      }
      runStart = pieceEnd;
    }
    else if (hddSparseBlockValid)
    {
      std::memcpy(hddSparseBlock.data() + (position - blockStart), piece, static_cast<size_t>(pieceLength));
    }
    position = pieceEnd;
  }
  return flushRun(end);
}

int64_t AtaDrive::SparseBlockLength() const
{
  return std::min(static_cast<int64_t>(hddSparseBlockSize), hddImageSize - hddSparseBlockStart);
}

AtaDrive::ZeroResult AtaDrive::SparseZero(int64_t offset, int64_t length)
{
  // A block that cannot be read back is written plainly from now on.
  if (!hddSparseBlockValid && !LoadSparseBlock())
    return ZeroResult::HoleRefused;
  uint8_t* cached = hddSparseBlock.data() + (offset - hddSparseBlockStart);
  std::memset(cached, 0, static_cast<size_t>(length));
  const int64_t blockLength = SparseBlockLength();
  if (AllZero(hddSparseBlock.data(), blockLength))
    return hddImage.punchHole(hddSparseBlockStart, blockLength) ? ZeroResult::Done : ZeroResult::HoleRefused;
  return hddImage.writeAt(offset, cached, static_cast<size_t>(length)) ? ZeroResult::Done : ZeroResult::WriteFailed;
}

bool AtaDrive::LoadSparseBlock()
{
  std::fill(hddSparseBlock.begin(), hddSparseBlock.end(), 0);
  const int64_t blockLength = SparseBlockLength();
  if (hddImage.hasDataIn(hddSparseBlockStart, blockLength) &&
      !hddImage.readAt(hddSparseBlockStart, hddSparseBlock.data(), static_cast<size_t>(blockLength)))
  {
    LogError("DEV9: ATA: File read error");
    return false;
  }
  hddSparseBlockValid = true;
  return true;
}

void AtaDrive::WakeWriter(bool wake)
{
  if (!wake)
    return;
  {
    const std::scoped_lock lock(ioMutex);
    ioWrite = true;
  }
  ioReady.notify_all();
}

bool AtaDrive::IO_Read()
{
  if (!HDD_CanAccess(&nsector))
    return false;
  // Queued writes reach the image first, so the read returns what the guest last wrote.
  if (ioRunning)
  {
    WakeWriter(queuedWrites > 0);
    std::unique_lock lock(ioMutex);
    ioThreadIdleCv.wait(lock, [this] { return ioThreadIdle && queuedWrites == 0; });
  }
  nsectorLeft = nsector;
  const int64_t lba = HDD_GetLBA();
  if (lba == -1)
  {
    LogError("DEV9: ATA: Invalid LBA");
    ReadFailed();
    return false;
  }
  transferLba = lba;
  transferLength = 0;
  // A file that has shrunk below the range fails the command now, as reading it whole would.
  if (hddImage.size() < (lba + nsector) * kSectorSize || !LoadTransferPiece(0))
  {
    LogError("DEV9: ATA: File read error");
    ReadFailed();
    return false;
  }
  return true;
}

bool AtaDrive::LoadTransferPiece(int32_t offset)
{
  const int32_t start = offset / kTransferPiece * kTransferPiece;
  const int32_t length = std::min(kTransferPiece, nsector * static_cast<int32_t>(kSectorSize) - start);
  transferLength = 0;
  if (!hddImage.readAt(transferLba * kSectorSize + start, transferBuffer.get(), static_cast<size_t>(length)))
    return false;
  transferStart = start;
  transferLength = length;
  return true;
}

const uint8_t* AtaDrive::TransferBytes(int32_t offset, int32_t* length)
{
  if ((offset < transferStart || offset >= transferStart + transferLength) && !LoadTransferPiece(offset))
  {
    LogError("DEV9: ATA: File read error");
    ReadFailed();
    return nullptr;
  }
  *length = std::min(*length, transferStart + transferLength - offset);
  return transferBuffer.get() + (offset - transferStart);
}

void AtaDrive::EnqueueWrite()
{
  WriteQueueEntry entry;
  entry.data = std::move(currentWrite);
  entry.capacity = currentWriteCapacity;
  entry.length = currentWriteLength;
  entry.lba = currentWriteLba;
  currentWriteCapacity = 0;
  currentWriteLength = 0;
  currentWriteLba = 0;
  queuedWrites++;
  queuedWriteBytes += entry.length;
  writeQueue.Enqueue(std::move(entry));
  Async(0);
}

void AtaDrive::WaitForQueueRoom(int32_t length)
{
  if (!ioRunning || queuedWriteBytes + length <= kQueuedWriteBytes)
    return;
  WakeWriter(true);
  std::unique_lock lock(ioMutex);
  ioThreadIdleCv.wait(lock, [this] { return queuedWrites == 0 || queuedWriteBytes <= kQueueResumeBytes; });
}

void AtaDrive::TakeWriteBuffer(int32_t length)
{
  // A guest that writes faster than the image takes the data waits here, as a drive with a full
  // cache would: the queue stays small, so each command reuses a written buffer that is still in
  // the processor's cache instead of filling fresh memory.
  WaitForQueueRoom(length);
  SpareWriteBuffer spare;
  while (spareWriteBuffers.TryDequeue(spare))
  {
    spareWriteBytes -= spare.capacity;
    if (spare.capacity >= length)
    {
      currentWrite = std::move(spare.data);
      currentWriteCapacity = spare.capacity;
      return;
    }
  }
  currentWrite = AllocateAligned(static_cast<size_t>(length));
  currentWriteCapacity = length;
}

void AtaDrive::KeepSpareBuffer(AlignedBytes data, int32_t capacity)
{
  if (spareWriteBytes + capacity > kSpareWriteBytes)
    return;
  spareWriteBytes += capacity;
  spareWriteBuffers.Enqueue({std::move(data), capacity});
}

void AtaDrive::DropSpareBuffers()
{
  SpareWriteBuffer spare;
  while (spareWriteBuffers.TryDequeue(spare))
    spareWriteBytes -= spare.capacity;
}

void AtaDrive::Async(uint32_t)
{
  if (!hddImage.isOpen())
    return;
  if ((regStatus & (kBsy | kDrq)) && !awaitFlush)
    return;
  {
    const std::scoped_lock lock(ioMutex);
    if (ioWrite)
      return;
  }
  if (queuedWrites == 0)
  {
    if (!awaitFlush)
      return;
    awaitFlush = false;
    if (!TakeWriteFault())
      PostCmdNoData();
    return;
  }
  WakeWriter(true);
}

// The expansion bay's hard disk: one ATA drive (device 0) behind the task-file registers, its
// command set, identify data and PIO and DMA transfers, and its image file, written through a
// queue that an I/O thread of its own drains.
#pragma once

#include "platform/posix/ImageFile.h"
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/LockFreeQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ata {

inline constexpr uint8_t kBsy = 0x80;
inline constexpr uint8_t kDrdy = 0x40;
inline constexpr uint8_t kDsc = 0x10;
inline constexpr uint8_t kDrq = 0x08;
inline constexpr uint8_t kErr = 0x01;

inline constexpr uint8_t kErrUnc = 0x40;
inline constexpr uint8_t kErrIdnf = 0x10;
inline constexpr uint8_t kErrAbrt = 0x04;
inline constexpr uint8_t kErrVerify = 0x02;

inline constexpr uint32_t kData = 0x10000040;
inline constexpr uint32_t kError = 0x10000042;
inline constexpr uint32_t kNsector = 0x10000044;
inline constexpr uint32_t kSector = 0x10000046;
inline constexpr uint32_t kLcyl = 0x10000048;
inline constexpr uint32_t kHcyl = 0x1000004A;
inline constexpr uint32_t kSelect = 0x1000004C;
inline constexpr uint32_t kStatus = 0x1000004E;
inline constexpr uint32_t kAltStatus = 0x1000005C;

inline constexpr int64_t kSectorSize = 512;

// Buffers that the kernel copies image data into and out of start on a cache line: from the
// allocator's 16-byte alignment the copy runs several times slower.
struct CacheLineDelete
{
  void operator()(uint8_t* bytes) const;
};
using AlignedBytes = std::unique_ptr<uint8_t[], CacheLineDelete>;
AlignedBytes AllocateAligned(size_t length);

} // namespace ata

class AtaDrive final : public AtaDevice
{
public:
  AtaDrive();
  ~AtaDrive() override;

  uint16_t Read(uint32_t address, int width) override;
  void Write(uint32_t address, uint16_t value, int width) override;
  bool IsDmaReady() override { return dmaReady; }
  int32_t ReadDMA8Mem(uint8_t* buffer, int32_t length) override;
  int32_t WriteDMA8Mem(const uint8_t* buffer, int32_t length) override;
  void Async(uint32_t cycles) override;
  void HardReset() override;
  int32_t Open(const std::string& path) override;
  void Close() override;

private:
  struct WriteQueueEntry
  {
    ata::AlignedBytes data;
    int32_t capacity = 0;
    int32_t length = 0;
    int64_t lba = 0;
  };
  // A written entry's buffer, handed back for the next write command.
  struct SpareWriteBuffer
  {
    ata::AlignedBytes data;
    int32_t capacity = 0;
  };
  // The most bytes queued before a write command waits for the I/O thread to catch up, and the
  // level it waits for: the gap spares that thread a wake-up per command.
  static constexpr int64_t kQueuedWriteBytes = 2 << 20;
  static constexpr int64_t kQueueResumeBytes = kQueuedWriteBytes / 2;
  // The most bytes of spare buffers kept between writes: a full queue's worth, so that a long run
  // of writes allocates nothing once the queue is full.
  static constexpr int64_t kSpareWriteBytes = kQueuedWriteBytes;

  // AtaRegisters.cpp
  void ResetBegin();
  void ResetEnd(bool withInterrupt);
  void ControlWrite(uint16_t value);
  void SelectWrite(uint8_t value);
  void ClearInterrupt();
  void RaiseInterrupt();
  uint16_t ReadPioData(int width);

  // AtaCommands.cpp
  void RunCommand();
  bool PreCmd();
  void PreCmdNoDrdy();
  void PostCmdNoData();
  void CmdNoDataAbort();
  void HDD_Nop();
  void HDD_Recalibrate();
  void HDD_ReadVerifySectors(bool isLba48);
  void HDD_SeekCmd();
  void HDD_ExecuteDeviceDiag();
  void HDD_InitDevParameters();
  void HDD_SetMultipleMode();
  void HDD_Idle(bool immediate);
  void HDD_FlushCache();
  void HDD_IdentifyDevice();
  void HDD_SetFeatures();
  void HDD_Smart();
  void HDD_Unk();
  // A write failure since the last flush or write command ends the next of them with ERR and ABRT.
  bool TakeWriteFault();

  // AtaTransfers.cpp
  int64_t HDD_GetLBA();
  void HDD_SetLBA(int64_t sectorNum);
  int32_t SectorCount() const;
  enum class Range { Inside, Cut, Outside };
  Range CheckRange(int32_t* sectors);
  bool HDD_CanSeek();
  // The full check: a cut or a failure sets ERR and IDNF; a failure also completes the command.
  bool HDD_CanAccess(int32_t* sectors);
  // Sets up the command's addressing and checks its start; a bad start ends the command.
  bool StartTransfer(bool isLba48, bool logInvalid);
  void HDD_ReadDMA(bool isLba48);
  void HDD_WriteDMA(bool isLba48);
  void HDD_ReadPIO(bool isLba48, int32_t perInterrupt);
  void PostCmdDMADataToHost();
  // False when the next sector could not be read (the command has ended).
  bool PostCmdPIODataToHost();
  void PioEndOfBlock();
  void PostCmdTransferEnd();
  void ReadFailed();

  // AtaIdentify.cpp
  void CreateHDDinfo(uint64_t sizeSectors);
  void CreateHDDinfoCsum();

  // AtaImage.cpp
  // Starts reading the command's sectors, after the queued writes reached the image: checks that
  // the image still holds them all and reads the first piece. False when the command has ended
  // (out of range, or the read failed).
  bool IO_Read();
  // The command's bytes from `offset` on, at most *length of them (cut to what the piece holds),
  // reading the piece that holds them when it is not the one in the transfer buffer. Null when
  // that read failed, which ends the command.
  const uint8_t* TransferBytes(int32_t offset, int32_t* length);
  bool LoadTransferPiece(int32_t offset);
  void IO_Thread();
  bool IO_Write();
  bool WriteSparse(int64_t offset, const uint8_t* data, int64_t length);
  enum class ZeroResult { Done, WriteFailed, HoleRefused };
  ZeroResult SparseZero(int64_t offset, int64_t length);
  bool LoadSparseBlock();
  int64_t SparseBlockLength() const;
  void DropSparse();
  void EnqueueWrite();
  // A buffer for the write command's data: a spare one when it is large enough.
  void TakeWriteBuffer(int32_t length);
  // With more than kQueuedWriteBytes queued once `length` joins them, waits until the queue is
  // down to kQueueResumeBytes or empty.
  void WaitForQueueRoom(int32_t length);
  // On the I/O thread: keeps a written buffer for reuse while the spares stay small.
  void KeepSpareBuffer(ata::AlignedBytes data, int32_t capacity);
  // With the I/O thread stopped: frees the spare buffers.
  void DropSpareBuffers();
  void WakeWriter(bool wake);

  bool dmaReady = false;
  bool lba48Supported = false;

  posix::ImageFile hddImage;
  int64_t hddImageSize = 0;
  bool hddSparse = false;
  uint64_t hddSparseBlockSize = 4096;
  std::vector<uint8_t> hddSparseBlock;
  int64_t hddSparseBlockStart = -1;
  bool hddSparseBlockValid = false;

  // A read command's data moves through the transfer buffer one piece at a time, read from the
  // image as the transfer reaches it, so that each piece is still in cache when it moves on.
  static constexpr int32_t kTransferPiece = 0x20000;
  ata::AlignedBytes transferBuffer;
  // The command's first sector, and where the piece in the buffer lies within its bytes.
  int64_t transferLba = 0;
  int32_t transferStart = 0;
  int32_t transferLength = 0;
  // Filled only on the IOP thread, emptied by the I/O thread.
  LockFreeQueue<WriteQueueEntry, QueueProducers::One> writeQueue;
  // Filled only on the I/O thread, emptied on the IOP thread; allocating afresh for each command
  // costs more than the copy into the buffer.
  LockFreeQueue<SpareWriteBuffer, QueueProducers::One> spareWriteBuffers;
  std::atomic<int64_t> spareWriteBytes{0};
  std::thread ioThread;
  bool ioRunning = false;
  std::mutex ioMutex;
  std::condition_variable ioReady;
  std::condition_variable ioThreadIdleCv;
  std::atomic<bool> ioClose{false};
  bool ioWrite = false;
  bool ioThreadIdle = false;
  // Entries handed to the queue and not yet written, and their bytes.
  std::atomic<int32_t> queuedWrites{0};
  std::atomic<int64_t> queuedWriteBytes{0};
  // Set by the I/O thread when writing the image failed.
  std::atomic<bool> writeFault{false};

  int32_t pioMode = 0;
  int32_t mdmaMode = -1;
  int32_t udmaMode = -1;
  uint8_t curHeads = 0;
  uint8_t curSectors = 0;
  uint16_t curCylinders = 0;
  uint8_t curMultipleSectorsSetting = 0;

  uint8_t identifyData[512] = {};

  uint8_t regStatus = 0;
  uint8_t regError = 0;
  uint8_t regSelect = 0;
  uint8_t regFeature = 0;
  uint8_t regFeatureHOB = 0;
  uint8_t regNsector = 0;
  uint8_t regNsectorHOB = 0;
  uint8_t regSector = 0;
  uint8_t regSectorHOB = 0;
  uint8_t regLcyl = 0;
  uint8_t regLcylHOB = 0;
  uint8_t regHcyl = 0;
  uint8_t regHcylHOB = 0;
  uint8_t regCommand = 0;
  bool hob = false;
  bool regControlEnableIRQ = false;
  bool pendingInterrupt = false;
  int8_t seekStatusOverride = 0;

  bool lba48 = false;
  int32_t nsector = 0;
  int32_t nsectorLeft = 0;
  int32_t sectorsPerInterrupt = 0;
  bool writeCacheEnabled = true;
  bool awaitFlush = false;
  bool smartEnabled = true;
  bool smartAutosave = true;
  uint8_t smartSelfTestCount = 0;

  uint8_t pioBuffer[512] = {};
  int32_t pioPtr = 0;
  int32_t pioEnd = 0;
  bool pioEndOfBlockSet = false;
  int32_t rdTransferred = 0;
  int32_t wrTransferred = 0;

  ata::AlignedBytes currentWrite;
  int32_t currentWriteCapacity = 0;
  int32_t currentWriteLength = 0;
  int64_t currentWriteLba = 0;
};

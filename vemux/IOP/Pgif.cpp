#include "vemux/IOP/Pgif.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"
#include "common/TraceChannels.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kGp0 = 0x1F801810;
constexpr uint32_t kGp1 = 0x1F801814;
constexpr uint32_t kMadr = 0x10A0;
constexpr uint32_t kBcr = 0x10A4;
constexpr uint32_t kChcr = 0x10A8;
constexpr uint32_t kTadr = 0x10AC;
constexpr uint32_t kBackward = 1u << 1;
constexpr uint32_t kToDevice = 1u << 0;
constexpr uint32_t kListEnd = 0xFFFFFF;

// A ring of words that drops what does not fit. The words are static storage, untouched until the
// first push: a process that never starts the machine spends nothing on them.
template <uint32_t N>
class Fifo
{
public:
  uint32_t Size() const { return N; }
  uint32_t Count() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  bool AlmostFull() const { return m_count >= Size() - 1; }

  void Push(uint32_t word)
  {
    if (m_count >= Size())
    {
      LogError("PGIF FIFO overflow! sz= %X", Size());
      return;
    }
    m_words[m_write] = word;
    m_write = (m_write + 1) % Size();
    m_count++;
  }

  uint32_t Pop()
  {
    const uint32_t word = m_words[m_read];
    m_read = (m_read + 1) % Size();
    m_count--;
    return word;
  }

  void Clear() { m_count = m_read = m_write = 0; }

private:
  std::array<uint32_t, N> m_words{};
  uint32_t m_count = 0;
  uint32_t m_read = 0;
  uint32_t m_write = 0;
};

struct BlockTransfer
{
  bool toGpu = false;
  bool fromGpu = false;
  uint32_t cw = 0;
  uint32_t address = 0;
  uint32_t tw = 0;
};

struct ListTransfer
{
  bool active = false;
  uint32_t nextHeader = 0;
  uint32_t dataAddress = 0;
  uint32_t total = 0;
  uint32_t current = 0;
};

Fifo<kPgifCommandFifoSize> s_commands;
Fifo<kPgifDataFifoSize> s_data;
uint32_t s_latch = 0;
BlockTransfer s_block_transfer;
ListTransfer s_list;

const TraceChannel& Trace()
{
  return g_ConsoleChannels.pgif_out;
}

uint32_t& Status()
{
  return eeHwRegister32(PgifReg::GpuStatus);
}

uint32_t& Control()
{
  return eeHwRegister32(PgifReg::ControlSlot);
}

bool TransferEnabled()
{
  return (Control() & 8) != 0;
}

uint32_t Chcr()
{
  return iopHwRead32(kChcr);
}

// A word popped by the EE or the IOP: GP0(1Fh) asks for the GPU interrupt.
uint32_t PopData()
{
  if (s_data.Empty())
    return s_latch;
  const uint32_t word = s_data.Pop();
  if ((word >> 24) == 0x1F)
  {
    Status() |= 1u << 24;
    iopRaiseIrq(1);
  }
  return word;
}

// The block counter drops by one at the end of every block.
void CountBlockWord()
{
  iopHwWrite32(kMadr, iopHwRead32(kMadr) + 4);
  s_block_transfer.cw++;
  s_block_transfer.address += 4;
  const uint32_t block = iopHwRead32(kBcr) & 0xFFFF;
  if (block != 0 && s_block_transfer.cw % block == 0)
    iopHwWrite32(kBcr, iopHwRead32(kBcr) - 0x10000);
}

// One word moved or one header read; true when a header was read.
bool LinkedListStep()
{
  if (!s_list.active || s_data.AlmostFull())
    return false;
  if (Chcr() & kBackward)
    LogDetailError("Unimplemented backward memory step on PGPU DMA Linked List");
  if (s_list.current < s_list.total)
  {
    const uint32_t word = iopReadMem32(s_list.dataAddress);
    if (Trace().enabled)
      Trace().Print("PGPU LL DMA data= %08X  addr %08X ", word, s_list.dataAddress);
    s_data.Push(word);
    s_list.dataAddress += 4;
    s_list.current++;
    return false;
  }
  if (s_list.nextHeader == kListEnd)
  {
    s_list.active = false;
    iopHwWrite32(kMadr, kListEnd);
    iopHwWrite32(kChcr, Chcr() & ~IopHw::kChcrStart);
    iopRaiseDmaIcrIrq(2);
    if (Trace().enabled)
      Trace().Print("PGPU DMA Linked List Finished");
    return false;
  }
  const uint32_t header = iopReadMem32(s_list.nextHeader);
  if (Trace().enabled)
    Trace().Print("Next PGPU LL DMA header= %08X  ", header);
  iopHwWrite32(kMadr, header & 0xFFFFFF);
  s_list.dataAddress = s_list.nextHeader + 4;
  s_list.current = 0;
  s_list.total = header >> 24;
  s_list.nextHeader = header & 0xFFFFFF;
  return true;
}

void ToGpuStep()
{
  if (!s_block_transfer.toGpu || s_data.AlmostFull())
    return;
  if (s_block_transfer.cw < s_block_transfer.tw)
  {
    const uint32_t word = iopReadMem32(s_block_transfer.address);
    if (Trace().enabled)
      Trace().Print("To GPU Normal DMA data= %08X  addr %08X ", word, s_block_transfer.address);
    s_data.Push(word);
    if (Chcr() & kBackward)
      LogError("Unimplemented backward memory step on TO GPU DMA");
    CountBlockWord();
  }
  if (s_block_transfer.cw >= s_block_transfer.tw)
  {
    iopHwWrite32(kChcr, Chcr() & ~IopHw::kChcrStart);
    s_block_transfer.toGpu = false;
    if (Trace().enabled)
      Trace().Print("To GPU DMA Normal FINISHED");
  }
}

void Pump()
{
  uint32_t empty_headers = 0;
  while (!s_data.AlmostFull() && (s_block_transfer.toGpu || s_list.active))
  {
    const uint32_t before = s_data.Count();
    const bool header = LinkedListStep();
    ToGpuStep();
    if (s_data.Count() != before)
      empty_headers = 0;
    else if (header && ++empty_headers >= kPgifMaxEmptyHeadersPerPump)
      break;
  }
  if ((s_block_transfer.toGpu || s_list.active) && !s_block_transfer.fromGpu)
    Control() &= ~8u;
}

void PumpIfEnabled()
{
  if (TransferEnabled())
    Pump();
}

void FromGpuPump()
{
  while (s_block_transfer.fromGpu && !s_data.Empty())
  {
    if (s_block_transfer.cw < s_block_transfer.tw)
    {
      iopWriteMem32(s_block_transfer.address, s_data.Pop());
      if (Chcr() & kBackward)
        LogError("Unimplemented backward memory step on FROM GPU DMA");
      CountBlockWord();
      if (Trace().enabled)
        Trace().Print("GPU->IOP ba: %x , cw: %x , tw: %x", s_block_transfer.address, s_block_transfer.cw, s_block_transfer.tw);
    }
    if (s_block_transfer.cw >= s_block_transfer.tw)
    {
      s_block_transfer.fromGpu = false;
      iopHwWrite32(kChcr, Chcr() & ~IopHw::kChcrStart);
      iopRaiseDmaIcrIrq(2);
    }
  }
}

void StartGpuDma()
{
  uint32_t chcr = Chcr();
  const uint32_t mode = (chcr >> 9) & 3;
  if (mode == 0)
  {
    LogError("SyncMode 0 on GPU DMA!");
  }
  else if (mode == 3)
  {
    LogWarning("SyncMode 3! Assuming SyncMode 1");
    chcr = (chcr & ~0x600u) | 0x200u;
    iopHwWrite32(kChcr, chcr);
  }
  const uint32_t bcr = iopHwRead32(kBcr);
  const uint32_t madr = iopHwRead32(kMadr);
  if (Trace().enabled)
    Trace().Print("Starting GPU DMA! CHCR %08X  BCR %08X  MADR %08X ", chcr, bcr, madr);
  if (mode == 2)
  {
    if (!(chcr & kToDevice))
    {
      LogError("Error: Linked list from GPU DMA!");
      return;
    }
    s_list = ListTransfer{true, madr & 0xFFFFFF, 0, 0, 0};
    if (Trace().enabled)
      Trace().Print("LL DMA FILL");
    PumpIfEnabled();
    return;
  }
  s_block_transfer.cw = 0;
  s_block_transfer.address = madr & 0x1FFFFFFF;
  s_block_transfer.tw = (bcr < 0x10000 ? 0x10000 : bcr >> 16) * (bcr & 0xFFFF);
  if (!(chcr & kToDevice))
  {
    if (Trace().enabled)
      Trace().Print("NORMAL DMA FROM GPU");
    s_block_transfer.fromGpu = true;
    FromGpuPump();
  }
  else
  {
    if (Trace().enabled)
      Trace().Print("NORMAL DMA TO GPU");
    s_block_transfer.toGpu = true;
    PumpIfEnabled();
  }
}

uint32_t ReadCommandPort()
{
  uint32_t word = 0;
  if (s_commands.Empty())
    LogError("PGIF FIFO underflow! sz= %X", s_commands.Size());
  else
    word = s_commands.Pop();
  const uint32_t command = (word >> 24) & 0x3F;
  const uint32_t before = Status();
  if (command == 2)
  {
    Status() &= ~(1u << 24);
  }
  else if (command == 4)
  {
    const uint32_t direction = word & 3;
    uint32_t status = (direction << 29) | (before & 0x9DFFFFFF);
    bool ready = false;
    if (direction == 1)
      ready = !s_data.AlmostFull();
    else if (direction == 2)
      ready = (before >> 28) & 1;
    else if (direction == 3)
      ready = (before >> 27) & 1;
    if (ready)
      status |= 1u << 25;
    Status() = status;
    if (direction == 2)
      LinkedListStep();
  }
  return word;
}

bool IsPlainRegister(uint32_t address)
{
  return address == PgifReg::GpuStatus || address == PgifReg::Info1 || address == PgifReg::Info2 ||
         address == PgifReg::Info3 || address == PgifReg::Info4;
}

} // namespace

void pgifIopWrite32(uint32_t address, uint32_t value)
{
  if ((address & 0x1FFFFFFF) == kGp1)
  {
    if (((value >> 28) & 3) == 1)
    {
      switch (value & 7)
      {
        case 2: s_latch = eeHwRegister32(PgifReg::Info1) & 0xFFFFF; break;
        case 3: s_latch = eeHwRegister32(PgifReg::Info2) & 0x7FFFF; break;
        case 4: s_latch = eeHwRegister32(PgifReg::Info3) & 0x7FFFF; break;
        case 5: s_latch = eeHwRegister32(PgifReg::Info4) & 0x3FFFFF; break;
        default: break;
      }
      return;
    }
    eeRaiseIntcIrq(15);
    eeRequestEventTest();
    s_commands.Push(value);
  }
  else if ((address & 0x1FFFFFFF) == kGp0)
  {
    s_data.Push(value);
  }
}

uint32_t pgifIopRead32(uint32_t address)
{
  if ((address & 0x1FFFFFFF) == kGp1)
  {
    Status() = (Status() & ~(1u << 27)) | (((Control() >> 4) & 1) << 27);
    return Status();
  }
  if ((address & 0x1FFFFFFF) == kGp0)
    return PopData();
  return 0;
}

uint32_t pgifDmaRead(uint32_t address)
{
  const uint32_t offset = address & 0xFFFF;
  uint32_t value = 0;
  switch (offset & ~3u)
  {
    case kMadr:
    case kBcr:
    case kChcr: value = iopHwRead32(offset); break;
    case kTadr:
      value = iopHwRead32(offset);
      LogError("PGPU DMA read TADR!");
      break;
    default: LogError("Unknown PGPU DMA read 0x%08X", address); break;
  }
  if (Trace().enabled)
    Trace().Print("PGPU DMA read  0x%08X = 0x%08X", address, value);
  return value;
}

void pgifDmaWrite(uint32_t address, uint32_t value)
{
  if (Trace().enabled)
    Trace().Print("PGPU DMA write 0x%08X = 0x%08X", address, value);
  const uint32_t offset = address & 0xFFFF;
  switch (offset & ~3u)
  {
    case kMadr: iopHwWrite32(kMadr, value & 0xFFFFFF); break;
    case kBcr: iopHwWrite32(kBcr, value); break;
    case kChcr:
      iopHwWrite32(kChcr, value);
      if (value & IopHw::kChcrStart)
        StartGpuDma();
      break;
    case kTadr:
      iopHwWrite32(kTadr, value);
      LogError("PGPU DMA write TADR! ");
      break;
    default: LogError("Unknown PGPU DMA write 0x%08X = 0x%08X", address, value); break;
  }
}

uint32_t pgifEeRead32(uint32_t address)
{
  if (IsPlainRegister(address))
    return eeHwRegister32(address);
  switch (address)
  {
    case PgifReg::Control:
      Control() = (Control() & 0xFFF8E0FF) | (std::min(s_data.Count(), 31u) << 8) | ((s_commands.Count() & 7) << 16);
      return Control();
    case PgifReg::CommandPort: return ReadCommandPort();
    case PgifReg::DataPort: PumpIfEnabled(); return PopData();
    default: LogDetailError("PGIF read from unknown location 0x%08X", address); return 0;
  }
}

void pgifEeWrite32(uint32_t address, uint32_t value)
{
  if (IsPlainRegister(address))
  {
    eeHwRegister32(address) = value;
    return;
  }
  switch (address)
  {
    case PgifReg::Control:
      Control() = value;
      PumpIfEnabled();
      break;
    case PgifReg::CommandPort:
      LogError("PGIF CMD FIFO write by EE (SHOULDN'T HAPPEN) 0x%08X = 0x%08X", address, value);
      break;
    case PgifReg::DataPort:
      s_data.Push(value);
      FromGpuPump();
      break;
    default: LogDetailError("PGIF write to unknown location 0x%08X , data: %x", address, value); break;
  }
}

u128 pgifEeRead128(uint32_t address)
{
  u128 out{};
  if (address == PgifReg::DataPort)
  {
    PumpIfEnabled();
    for (uint32_t& word : out.u32)
      word = PopData();
    PumpIfEnabled();
  }
  else if (address == PgifReg::CommandPort)
  {
    LogError("PGIF QW CMD read =ERR!");
  }
  else
  {
    LogInfo("PGIF QWord Read from address %08X  ERR - shouldnt happen!", address);
    LogInfo("Data = %08X %08X %08X %08X ", out.u32[0], out.u32[1], out.u32[2], out.u32[3]);
  }
  return out;
}

void pgifEeWrite128(uint32_t address, const u128& value)
{
  LogVerboseWarning("WARNING PGIF WRITE BY PS1DRV ! - NOT KNOWN TO EVER BE DONE!");
  LogInfo("PGIF QW write  0x%08X = 0x%08X %08X %08X %08X ", address, value.u32[0], value.u32[1], value.u32[2],
          value.u32[3]);
  if (address == PgifReg::DataPort)
  {
    for (const uint32_t word : value.u32)
      s_data.Push(word);
    FromGpuPump();
  }
  else if (address == PgifReg::CommandPort)
  {
    LogError("PGIF QW CMD write!");
  }
}

void pgifReset()
{
  s_commands.Clear();
  s_data.Clear();
  Status() = 0;
  Control() = 0;
  s_latch = 0;
  iopHwWrite32(kMadr, 0);
  iopHwWrite32(kBcr, 0);
  iopHwWrite32(kChcr, 0);
  s_block_transfer = BlockTransfer{};
  s_list = ListTransfer{};
}

uint32_t pgifCommandFifoCount()
{
  return s_commands.Count();
}

uint32_t pgifDataFifoCount()
{
  return s_data.Count();
}

#include "vemux/IOP/Mdec.h"

#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopWrap32.h"
#include "vemux/IOP/MdecDecode.h"

#include "common/Logger.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kTableCommand = 0x40000001;
constexpr uint32_t kDecodeMask = 0xF5FF0000;
constexpr uint32_t kDecodeCommand = 0x30000000;
constexpr uint32_t kForm15Bit = 1u << 27;
constexpr uint32_t kInputChcr = 0x01000201;
constexpr uint32_t kOutputChcr = 0x01000200;

// The last macroblock of a clipped 24-bit transfer runs past the buffer's end: room for it.
constexpr uint32_t kOutputSlackWords = 192;

struct MdecState
{
  uint32_t command = 0;
  // In 16-bit codes from the start of the input buffer.
  uint32_t readPosition = 0;
  MdecTables tables{};
  std::unique_ptr<uint32_t[]> input = std::make_unique<uint32_t[]>(kMdecBufferWords);
  std::unique_ptr<uint32_t[]> output = std::make_unique<uint32_t[]>(kMdecBufferWords + kOutputSlackWords);
  bool inputClipLogged = false;
  bool outputClipLogged = false;
};

MdecState& State()
{
  static MdecState state;
  return state;
}

void FinishTransfer(uint32_t channel)
{
  const uint32_t chcr = 0x1088 + 16 * channel;
  iopHwWrite32(chcr, iopHwRead32(chcr) & ~IopHw::kChcrStart);
  iopRaiseDmaIcrIrq(channel);
}

// The word count of a transfer; negative products are refused with the channel left busy.
bool WordCount(uint32_t bcr, const char* name, int32_t* words)
{
  *words = iopWrap32(static_cast<int64_t>(bcr >> 16) * (bcr & 0xFFFF));
  if (*words >= 0)
    return true;
  LogError("%s DMA transfer overflow !", name);
  return false;
}

// Clips a transfer to the buffer, saying so once per direction.
uint32_t Clip(int32_t words, bool* logged, const char* direction)
{
  if (static_cast<uint32_t>(words) <= kMdecBufferWords)
    return static_cast<uint32_t>(words);
  if (!*logged)
  {
    LogError("MDEC %s transfer of %u words clipped to the %u-word buffer", direction, static_cast<uint32_t>(words),
             kMdecBufferWords);
    *logged = true;
  }
  return kMdecBufferWords;
}

} // namespace

void mdecWriteCommand(uint32_t value)
{
  State().command = value;
}

void mdecWriteControl(uint32_t value)
{
  if (value & 0x80000000)
    mdecBuildClampTable();
}

uint32_t mdecReadCommand()
{
  return State().command;
}

uint32_t mdecReadStatus()
{
  return 0;
}

void psxDma0(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (chcr != kInputChcr)
    return;
  int32_t count;
  if (!WordCount(bcr, "psxDma0", &count))
    return;
  MdecState& state = State();
  const uint32_t words = Clip(count, &state.inputClipLogged, "input");
  for (uint32_t i = 0; i < words; i++)
    state.input[i] = iopReadMem32(madr + 4 * i);
  if (state.command == kTableCommand)
  {
    uint8_t bytes[128];
    std::memcpy(bytes, state.input.get(), sizeof(bytes));
    mdecBuildTables(bytes, &state.tables);
  }
  else if ((state.command & kDecodeMask) == kDecodeCommand)
  {
    state.readPosition = 0;
  }
  FinishTransfer(0);
}

void psxDma1(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (chcr != kOutputChcr)
    return;
  int32_t count;
  if (!WordCount(bcr, "psxDma1", &count))
    return;
  MdecState& state = State();
  const uint32_t words = Clip(count, &state.outputClipLogged, "output");
  if (words != 0)
  {
    const bool form15 = (state.command & kForm15Bit) != 0;
    const uint32_t per_macroblock = form15 ? 128 : 192;
    const uint32_t macroblocks = (words + per_macroblock - 1) / per_macroblock;
    const MdecCodeStream stream{reinterpret_cast<const uint16_t*>(state.input.get()), 2 * kMdecBufferWords,
                                &state.readPosition};
    uint8_t* out = reinterpret_cast<uint8_t*>(state.output.get());
    for (uint32_t m = 0; m < macroblocks; m++)
      mdecDecodeMacroblock(stream, state.tables, form15, out + 4 * per_macroblock * m);
    const uint32_t address = madr & 0xFFFFFF;
    for (uint32_t i = 0; i < words; i++)
      iopWriteMem32(address + 4 * i, state.output[i]);
  }
  FinishTransfer(1);
}

void mdecReset()
{
  State().command = 0;
  State().readPosition = 0;
  mdecBuildClampTable();
}

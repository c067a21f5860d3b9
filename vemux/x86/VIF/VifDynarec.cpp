#include "vemux/x86/VIF/VifDynarec.h"

#include "common/Logger.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/JitCall.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/VIF/VifState.h"
#include "vemux/x86/VIF/VifHashBucket.h"
#include "vemux/x86/VIF/VifUnpackSSE.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr uint32_t kAreaOffset[2] = {0x6000000, 0x6800000};
constexpr uint32_t kAreaSize = 0x7C0000;
// More than the largest routine (256 masked writes), so a routine never runs into the guard page.
constexpr uint32_t kRoutineRoom = 0x10000;
constexpr uint32_t kMemorySize[2] = {0x1000, 0x4000};

using Routine = void(VEMUX_JIT_CALL*)(uint8_t* dest, const uint8_t* src, VifUnitState* state);

struct VifDynarecState
{
  HashBucket bucket;
  uint8_t* write = nullptr;
  uint8_t* end = nullptr;
  bool ready = false;
  // Set by ResetVifDynarec on any thread; the thread that runs the VIF's unpacks empties the cache.
  std::atomic<bool> resetRequested{false};
};

VifDynarecState& DynarecState(uint32_t vif)
{
  static VifDynarecState states[2];
  return states[vif];
}

void ResetCache(VifDynarecState& d, uint32_t vif)
{
  d.bucket.reset();
  d.write = codeAreaAddress(kAreaOffset[vif]);
  d.end = d.write ? d.write + kAreaSize : nullptr;
  d.ready = d.write != nullptr;
}

const uint8_t* Compile(VifDynarecState& d, uint32_t vif, const VifUnpackRecord& key, bool fill)
{
  if (d.end - d.write < static_cast<ptrdiff_t>(kRoutineRoom))
  {
    LogVerbose("nVif Recompiler Cache Reset! [0x%016llX > 0x%016llX]",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.write)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.end)));
    ResetCache(d, vif);
  }
  uint8_t* const saved_pointer = x86Emitter::GetCodePointer();
  uint8_t* const saved_base = x86Emitter::GetCodeBase();
  x86Emitter::SetCodeBase(nullptr);
  x86Emitter::SetCodePointer(d.write);
  VifUnpackRecord record = key;
  record.code = d.write;
  VifUnpackSSE_Dynarec(record, fill).CompileRoutine();
  d.write = x86Emitter::GetCodePointer();
  x86Emitter::SetCodePointer(saved_pointer);
  x86Emitter::SetCodeBase(saved_base);
  d.bucket.add(record);
  return record.code;
}

} // namespace

void ResetVifDynarec(uint32_t vif)
{
  DynarecState(vif).resetRequested.store(true, std::memory_order_release);
}

bool RunVifUnpackDynarec(uint32_t vif, VifUnitState& state, VifRegisters& regs, uint8_t* dataMem,
                         const uint8_t* data, uint32_t readable, bool fill)
{
  const uint32_t command = state.cmd & 0x1F;
  const uint32_t kind = command & 0xF;
  if (kVifUnpackStride[kind] == 0 || state.writeCycle != 0)
    return false;
  VifDynarecState& d = DynarecState(vif);
  if (d.resetRequested.exchange(false, std::memory_order_acquire) || !d.ready)
  {
    ResetCache(d, vif);
    if (!d.ready)
      return false;
  }

  const uint32_t num = regs.num.value & 0xFF;
  const uint32_t cl = regs.Cl();
  const uint32_t wl_field = regs.Wl();
  const uint32_t wl = wl_field ? wl_field : 256;
  const uint32_t count = num ? num : 256;
  const uint16_t key = static_cast<uint16_t>(num | command << 8 | (state.usn & 1) << 13);
  const uint32_t mask = (fill || (command & 0x10)) ? regs.mask.value : 0;
  uint32_t settings = (regs.mode.value & 0xFF) | state.dataAlignment << 8 | cl << 16 | wl_field << 24;
  if (kind != 9)
    settings &= ~0xFE00u;

  uint32_t length = count * 16;
  if (!fill)
    length += ((count + wl - 1) / wl - 1) * (cl - wl) * 16;
  length = std::min(length, 0xFFFFu);

  const uint32_t address = state.cmdAddr & (kMemorySize[vif] - 16);
  if (address + length > kMemorySize[vif])
    return false;
  const uint32_t cycle_size = fill ? cl : wl;
  const uint32_t block_size = fill ? wl : cl;
  if (VifUnpackReadExtent(kind, count, cycle_size, block_size, fill) > readable)
    return false;

  const VifUnpackRecord* record = d.bucket.find(key, mask, settings);
  const uint8_t* code = record ? record->code
                               : Compile(d, vif, VifUnpackRecord{key, static_cast<uint16_t>(length), mask, settings, nullptr}, fill);
  reinterpret_cast<Routine>(const_cast<uint8_t*>(code))(dataMem + address, data, &state);

  // The end state of the interpreted unpack: the address after the last write and its skips, and
  // the cycle position.
  state.cmdAddr += count * 16 + (fill ? 0 : (count / wl) * (cl - wl) * 16);
  state.writeCycle = count % wl;
  regs.num.value = 0;
  return true;
}

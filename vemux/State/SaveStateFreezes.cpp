#include "vemux/State/SaveStateFreezes.h"

#include "vemux/Config/Config.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/StateWrapper.h"

#include "common/LinkDefaultReached.h"
#include "common/Logger.h"
#include "common/TextUtil.h"


namespace {

SaveStateFreezeLinks s_freezes;

constexpr size_t kBiosDescriptionSize = 256;

} // namespace

// The machine installs every slot (the units' install functions and the machine's links); these
// answer only where a test builds the machine in part.
bool NothingToSave(SaveStateBase& state)
{
  LinkDefaultReached("SaveStateFreezes::NothingToSave");
  return !state.HasError();
}

// Every slot is installed (above).
bool NothingToSaveWithError(SaveStateBase& state, Error*)
{
  LinkDefaultReached("SaveStateFreezes::NothingToSaveWithError");
  return !state.HasError();
}

// Every slot is installed (above).
bool NothingToWrap(StateWrapper& sw)
{
  LinkDefaultReached("SaveStateFreezes::NothingToWrap");
  return !sw.HasError();
}

// Every slot is installed (above).
bool NothingToWrapForPort(StateWrapper& sw, uint32_t)
{
  LinkDefaultReached("SaveStateFreezes::NothingToWrapForPort");
  return !sw.HasError();
}

// Every slot is installed (above).
uint32_t NoBiosChecksum()
{
  LinkDefaultReached("SaveStateFreezes::NoBiosChecksum");
  return 0;
}

// Every slot is installed (above).
std::string NoBiosDescription()
{
  LinkDefaultReached("SaveStateFreezes::NoBiosDescription");
  return {};
}

SaveStateFreezeLinks& SaveStateFreezes()
{
  return s_freezes;
}

void ResetSaveStateFreezes()
{
  s_freezes = SaveStateFreezeLinks{};
}

bool SaveStateBase::FreezeBios()
{
  if (!CheckSectionTag("BIOS"))
    return false;

  const uint32_t current_checksum = s_freezes.biosChecksum();
  const std::string current_description = s_freezes.biosDescription();
  uint32_t checksum = current_checksum;
  char description[kBiosDescriptionSize] = {};
  TextUtil::CopyViewBounded(description, current_description, sizeof(description));
  Transfer(checksum);
  TransferBytes(description, sizeof(description));

  if (checksum != current_checksum)
  {
    // Only a load can differ; another BIOS is worth a warning, never a refusal.
    description[kBiosDescriptionSize - 1] = 0;
    LogError("\n  Warning: BIOS Version Mismatch, savestate may be unstable!");
    LogError("    Current BIOS:   %s (crc=0x%08x)\n    Savestate BIOS: %s (crc=0x%08x)\n", current_description.c_str(),
             current_checksum, description, checksum);
  }
  return !m_error;
}

bool SaveStateBase::FreezeInternals(Error* error)
{
  const SaveStateFreezeLinks& f = s_freezes;
  if (g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread)
    LogWarning("MTVU speedhack is enabled, saved states may not be stable");

  if (!f.runningElf(*this))
    return false;

  if (!CheckSectionTag("cpuRegs") || !f.eeCpuRegisters(*this) || !f.iopCpuRegisters(*this) ||
      !f.eeFpuTlbAndOsdFlags(*this))
    return false;

  if (!CheckSectionTag("Cycles") || !f.eeIopCycles(*this) || !f.eeTimerCycles(*this) || !f.iopTimerCycles(*this))
    return false;

  if (!CheckSectionTag("EE-Subsystems"))
    return false;
  const bool ee_ok = f.eeTimers(*this) && f.memorySize(*this, error) && f.gsRegisters(*this) && f.vuState(*this) &&
                     f.microVuState(*this) && f.vif0State(*this) && f.vif1State(*this) && f.sifState(*this) &&
                     f.ipuState(*this) && f.ipuDmaState(*this) && f.gifUnitState(*this) && f.gifDmaState(*this) &&
                     f.scratchpadDmaState(*this) && f.vuThreadState(*this);
  if (!ee_ok)
    return false;

  if (!CheckSectionTag("IOP-Subsystems") || !f.sifRegisterArea(*this) || !f.iopCounters(*this) ||
      !FreezeStateWrapperBlock())
    return false;
  if (!f.cdromState(*this) || !f.cdvdState(*this) || !f.deci2State(*this) || !f.inputRecordingState(*this))
    return false;
  return f.hostHandles(*this);
}

bool SaveStateBase::FreezeStateWrapperBlock()
{
  // The serial ports' block is embedded without a length: a load learns its size from how far
  // the wrapper read.
  const SaveStateFreezeLinks& f = s_freezes;
  auto freeze_all = [&f](StateWrapper& sw) {
    return f.sio0(sw) && f.sio2(sw) && f.multitap(sw, 0) && f.multitap(sw, 1) && !sw.HasError();
  };

  if (IsWriting())
  {
    StateWrapper::VectorMemoryStream stream;
    StateWrapper sw(&stream, StateWrapper::Mode::Write, SaveStateVersion);
    if (!freeze_all(sw))
      return false;
    std::vector<uint8_t> block(stream.Buffer().begin(), stream.Buffer().begin() + stream.Position());
    TransferBytes(block.data(), static_cast<int32_t>(block.size()));
    return !m_error;
  }

  if (m_error)
    return false;
  StateWrapper::ReadOnlyMemoryStream stream(m_data->data() + m_position, static_cast<uint32_t>(BytesLeft()));
  StateWrapper sw(&stream, StateWrapper::Mode::Read, SaveStateVersion);
  if (!freeze_all(sw))
    return false;
  // More sections follow, so the block cannot end the data.
  m_position += static_cast<int32_t>(stream.Position());
  return static_cast<uint64_t>(m_position) < m_data->size();
}

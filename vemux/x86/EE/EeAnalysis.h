// The EE's instruction analysis. Before a block is compiled its instructions are walked from the
// last to the first, and each one's usage rule fills the record of the state before it (which
// registers are still needed) and its own record (which registers it touches, whether that is
// their last use, whether they are better kept in XMM registers). Two passes then add hints for
// COP2 macro-mode code to the records' info words.
#pragma once

#include <cstdint>

struct EeInstUsage;

// Info bits the COP2 passes set on an instruction's own record.
namespace EeCop2Info {
// Flag-hack pass: the first status-flag writer of the block (its status is left denormalised).
inline constexpr uint16_t FirstStatusWriter = 0x0100;
// Flag-hack pass: the status flag must be normalised for a reader.
inline constexpr uint16_t NormaliseStatus = 0x0200;
// Flag-hack pass: the status, MAC or clip flag is read later.
inline constexpr uint16_t StatusRead = 0x0400;
inline constexpr uint16_t MacRead = 0x0800;
inline constexpr uint16_t ClipRead = 0x1000;
// Micro-finish pass: synchronise with VU0, finish its running micro program, release the XMM
// registers holding VF registers, each before the instruction.
inline constexpr uint16_t SyncVu0 = 0x2000;
inline constexpr uint16_t FinishMicro = 0x4000;
inline constexpr uint16_t ReleaseVfRegs = 0x8000;
} // namespace EeCop2Info

// The usage rule of one instruction word: `before` is the record of the state before the
// instruction (a copy of `own` as it stood after the later instructions), `own` the
// instruction's record. recUsageStandard dispatches on the main opcode to the class rules.
void recUsageStandard(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageSpecial(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageRegimm(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageCop0(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageCop1(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageCop2(uint32_t code, EeInstUsage* before, EeInstUsage* own);
void recUsageMmi(uint32_t code, EeInstUsage* before, EeInstUsage* own);

// The VU0 flags a COP2 macro instruction writes: bit 0 status, bit 1 MAC, bit 2 clip; 0 for any
// other word.
uint32_t eeCop2FlagWrites(uint32_t code);

namespace R5900 {

// A pass over a block's records after the usage rules. The words are read from guest memory
// (start up to end, exclusive) into the EE's current-instruction field; `records` is the own
// record of the block's first instruction, the following instructions' records after it.
class AnalysisPass
{
public:
  virtual ~AnalysisPass();
  virtual void Apply(uint32_t start, uint32_t end, EeInstUsage* records) = 0;
};

// Marks where VU0 must be synchronised with, its micro program finished, or its VF registers
// released from XMM registers, for blocks with COP2, LQC2 or SQC2 instructions.
class COP2MicroFinishPass final : public AnalysisPass
{
public:
  void Apply(uint32_t start, uint32_t end, EeInstUsage* records) override;
};

// Marks which VU0 flags written by macro instructions are read later, so that macro-mode code
// can leave the others unfinished.
class COP2FlagHackPass final : public AnalysisPass
{
public:
  void Apply(uint32_t start, uint32_t end, EeInstUsage* records) override;

private:
  void CommitStatus();
  void CommitMac();
  void CommitClip();
  void CommitAll();

  bool m_denormalised = false;
  EeInstUsage* m_lastStatusWriter = nullptr;
  EeInstUsage* m_lastMacWriter = nullptr;
  EeInstUsage* m_lastClipWriter = nullptr;
  uint32_t m_statusReadPosition = 0;
};

} // namespace R5900

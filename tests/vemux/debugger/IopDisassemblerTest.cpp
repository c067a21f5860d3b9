// The IOP disassembler's lines with the register file set by the test: the worked lines, the
// edge cases of the decoding, the GTE operations against the COP2 interpreter's own table, and
// a seeded sample of guest words at extreme register values staying inside the buffer.
#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/debugger/IopDisassembler.h"

#include "IopTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class IopDisassemblerTest : public IopTest
{
};

struct Line
{
  uint32_t pc;
  uint32_t code;
  std::vector<std::pair<int, uint32_t>> gprs;
  const char* text;
};

TEST_F(IopDisassemblerTest, LinesShowTheRegisterValuesOfTheMoment)
{
  const Line lines[] = {
    {0xa3c0, 0x00851021, {{2, 0x30}, {4, 0x10}, {5, 0x20}},
     "0000a3c0 00851021: ADDU   , 00000030 (v0), 00000010 (a0), 00000020 (a1),"},
    {0xa3c4, 0x8fa20008, {{2, 0x30}, {29, 0x001ffe00}}, "0000a3c4 8fa20008: LW     , 00000030 (v0), 0008 (001ffe00 (sp)),"},
    {0xa3c8, 0x14400003, {{2, 0x30}}, "0000a3c8 14400003: BNE    , 00000030 (v0), 00000000 (r0), 0000a3d8,"},
    {0xa3cc, 0x27bdffe0, {{29, 0x001ffe00}}, "0000a3cc 27bdffe0: ADDIU  , 001ffe00 (sp), 001ffe00 (sp), ffe0 (65504),"},
    {0xa3d0, 0x00000000, {}, "0000a3d0 00000000: NOP    ,"},
    {0xa3dc, 0xfc000000, {}, "0000a3dc fc000000: *** Bad OP ***,"},
    {0xbfc01000, 0x0ff02c00, {{31, 0xa3e8}}, "bfc01000 0ff02c00: JAL    , bfc0b000, 0000a3e8 (ra),"},
    {0x00000000, 0x1000fffe, {}, "00000000 1000fffe: BEQ    , 00000000 (r0), 00000000 (r0), fffffffc,"},
    {0xa3e4, 0x000317c3, {{2, 0xffffffff}, {3, 0x80000000}},
     "0000a3e4 000317c3: SRA    , ffffffff (v0), 80000000 (v1), 1f (31),"},
    // SLL into r0 is no NOP.
    {0x100, 0x00000040, {}, "00000100 00000040: SLL    , 00000000 (r0), 00000000 (r0), 01 (1),"},
    // Operand orders: JALR rs then rd, MTHI hi then rs, MTC0 the COP0 register then rt.
    {0x100, 0x0080f809, {{4, 0x1234}, {31, 0x8}},
     "00000100 0080f809: JALR   , 00001234 (a0), 00000008 (ra),"},
    {0x100, 0x00800011, {{4, 7}}, "00000100 00800011: MTHI   , 0000000c (hi), 00000007 (a0),"},
    {0x100, 0x00800013, {{4, 7}}, "00000100 00800013: MTLO   , 0000000d (lo), 00000007 (a0),"},
    {0x100, 0x00001010, {}, "00000100 00001010: MFHI   , 00000000 (v0), 0000000c (hi),"},
    {0x100, 0x40826000, {{2, 0x401}}, "00000100 40826000: MTC0   , 0000000e (Status), 00000401 (v0),"},
    {0x100, 0x4002c800, {}, "00000100 4002c800: MFC0   , 00000000 (v0), 0000000f (*RES* ),"},
    // RFE whatever the low bits; COP0 rs 17 to 31 name nothing.
    {0x100, 0x4200ffff, {}, "00000100 4200ffff: RFE    ,"},
    {0x100, 0x42200010, {}, "00000100 42200010: *** Bad OP ***,"},
    {0x100, 0x43e00010, {}, "00000100 43e00010: *** Bad OP ***,"},
    // COP2: funct first, then the transfers by rs.
    {0x100, 0x4be00001, {}, "00000100 4be00001: RTPS   ,"},
    {0x100, 0x4a00003f, {}, "00000100 4a00003f: NCCT   ,"},
    {0x100, 0x4a000002, {}, "00000100 4a000002: *** Bad OP ***,"},
    {0x100, 0x48020800, {{2, 5}}, "00000100 48020800: MFC2   , 00000005 (v0),"},
    {0x100, 0x48820800, {{2, 5}}, "00000100 48820800: MTC2   ,"},
    {0x100, 0x48220800, {}, "00000100 48220800: *** Bad OP ***,"},
    // J keeps the region of pc; LWC2 names rt as a general register.
    {0xfffffffc, 0x0bffffff, {}, "fffffffc 0bffffff: J      , fffffffc,"},
    {0x100, 0xc8a20010, {{2, 1}, {5, 0x80}}, "00000100 c8a20010: LWC2   , 00000001 (v0), 0010 (00000080 (a1)),"},
    {0x100, 0x2402ffff, {}, "00000100 2402ffff: ADDIU  , 00000000 (v0), 00000000 (r0), ffff (65535),"},
  };
  for (const Line& line : lines)
  {
    std::memset(iopCpuRegs.gpr, 0, sizeof(iopCpuRegs.gpr));
    iopCpuRegs.hi = 0xc;
    iopCpuRegs.lo = 0xd;
    iopCpuRegs.cop0[12] = 0xe;
    iopCpuRegs.cop0[25] = 0xf;
    for (const auto& [index, value] : line.gprs)
      iopCpuRegs.gpr[index] = value;
    EXPECT_STREQ(DisassembleIopInstruction(line.code, line.pc), line.text) << std::hex << line.code;
  }
}

// The text of a word, whether it is printed from the primary table or by the dispatcher and
// leaf it reaches, and every result is the one buffer.
TEST_F(IopDisassemblerTest, DispatchersLeaveTheLeafsLine)
{
  const std::pair<IopDisasmPrinter, uint32_t> words[] = {
    {IopDisasmSpecial, 0x00851021}, {IopDisasmRegimm, 0x04110005}, {IopDisasmCop0, 0x42000010},
    {IopDisasmCop2, 0x4a000006}, {IopDisasmCop2Transfer, 0x48420800}, {IopDisasmCop2, 0x48420800}};
  for (const auto& [printer, code] : words)
  {
    const std::string whole = DisassembleIopInstruction(code, 0x200);
    DisassembleIopInstruction(0xfc000000, 0x300);
    const char* text = printer(code, 0x200);
    EXPECT_EQ(text, g_iop_disasm_buffer);
    EXPECT_EQ(whole, text);
  }
}

// Each GTE operation's slot names the handler the COP2 interpreter holds at the same command
// number, and the slots it leaves to the unknown handler print as no instruction.
TEST_F(IopDisassemblerTest, GteOperationsMatchTheCop2Table)
{
  const std::map<GteInstruction, std::string> handlers = {
    {Gte::RTPS, "RTPS"},   {Gte::NCLIP, "NCLIP"}, {Gte::OP, "OP"},       {Gte::DPCS, "DPCS"},
    {Gte::INTPL, "INTPL"}, {Gte::MVMVA, "MVMVA"}, {Gte::NCDS, "NCDS"},   {Gte::CDP, "CDP"},
    {Gte::NCDT, "NCDT"},   {Gte::NCCS, "NCCS"},   {Gte::CC, "CC"},       {Gte::NCS, "NCS"},
    {Gte::NCT, "NCT"},     {Gte::SQR, "SQR"},     {Gte::DCPL, "DCPL"},   {Gte::DPCT, "DPCT"},
    {Gte::AVSZ3, "AVSZ3"}, {Gte::AVSZ4, "AVSZ4"}, {Gte::RTPT, "RTPT"},   {Gte::GPF, "GPF"},
    {Gte::GPL, "GPL"},     {Gte::NCCT, "NCCT"}};
  const std::map<GteInstruction, std::string> transfers = {
    {Gte::MFC2, "MFC2"}, {Gte::CFC2, "CFC2"}, {Gte::MTC2, "MTC2"}, {Gte::CTC2, "CTC2"}};
  const auto mnemonic = [](uint32_t code) {
    std::string text = DisassembleIopInstruction(code, 0) + 19;
    return text.substr(0, text.find_first_of(" ,"));
  };
  for (uint32_t funct = 1; funct < 64; ++funct)
  {
    const auto found = handlers.find(gteCop2Table[funct]);
    const uint32_t code = 0x4a000000 | (funct << 21 & 0x01e00000) | funct;
    EXPECT_EQ(mnemonic(code), found == handlers.end() ? "***" : found->second) << funct;
  }
  for (uint32_t rs = 0; rs < 32; ++rs)
  {
    const auto found = transfers.find(gteTransferTable[rs]);
    EXPECT_EQ(mnemonic(0x48000000 | rs << 21), found == transfers.end() ? "***" : found->second) << rs;
  }
}

// Words from guest memory: every word of a seeded sample, with every register at an extreme
// value, prints one line inside the buffer that begins with its header.
TEST_F(IopDisassemblerTest, SampledWordsStayInsideTheBuffer)
{
  std::mt19937 random(20261217);
  char header[32];
  size_t longest = 0;
  for (const uint32_t value : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u})
  {
    std::fill(std::begin(iopCpuRegs.gpr), std::end(iopCpuRegs.gpr), value);
    std::fill(std::begin(iopCpuRegs.cop0), std::end(iopCpuRegs.cop0), value);
    iopCpuRegs.hi = iopCpuRegs.lo = value;
    for (int i = 0; i < (1 << 18); ++i)
    {
      const uint32_t code = random();
      const uint32_t pc = random();
      const char* text = DisassembleIopInstruction(code, pc);
      std::snprintf(header, sizeof(header), "%08x %08x: ", pc, code);
      const size_t length = strnlen(text, 1024);
      ASSERT_LT(length, 1024u);
      ASSERT_EQ(std::strncmp(text, header, 19), 0) << text;
      longest = std::max(longest, length);
    }
  }
  // The longest line: a load or store, or three registers.
  EXPECT_LE(longest, 80u);
}

} // namespace

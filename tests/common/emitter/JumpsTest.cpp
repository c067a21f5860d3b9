// Jumps to known targets and patched jumps, 8- and 32-bit, forward and backward: objdump decodes
// the buffer at its real address and each jump must land where it was aimed.
#include "common/emitter/CodeBuffer.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Jumps.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>

using namespace x86Emitter;

namespace {

void EmitNops(int count)
{
  for (int i = 0; i < count; i++)
    EmitNop();
}

// Decodes the buffer with objdump at its own address: instruction address to the target of the
// jump there.
std::map<uintptr_t, uintptr_t> DecodedJumpTargets(const CodeBuffer& buffer)
{
  const GSScratchDirectory scratch;
  const std::string bin = scratch.File("jumps.bin");
  {
    const std::vector<uint8_t> bytes = buffer.Bytes();
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  char vma[32];
  std::snprintf(vma, sizeof(vma), "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer.Start())));
  const ToolResult dump = RunTool("objdump -D -b binary -m i386:x86-64 -M intel --adjust-vma=" + std::string(vma) +
                                  " " + bin);
  EXPECT_EQ(dump.status, 0) << dump.output;
  std::map<uintptr_t, uintptr_t> targets;
  const std::regex jump(R"(^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*j\w+\s+0x([0-9a-f]+))");
  std::istringstream lines(dump.output);
  for (std::string line; std::getline(lines, line);)
  {
    std::smatch m;
    if (std::regex_search(line, m, jump))
      targets[std::stoul(m[1], nullptr, 16)] = std::stoul(m[2], nullptr, 16);
  }
  return targets;
}

} // namespace

TEST(Jumps, ShortNearForwardAndPatchedJumpsLandOnTheirTargets)
{
  CodeBuffer buffer(0x4000);
  std::map<uintptr_t, uintptr_t> expected; // jump address to target
  const auto here = [] { return reinterpret_cast<uintptr_t>(GetCodePointer()); };

  // Backward, short and near, conditional and not.
  const uintptr_t top = here();
  EmitNops(3);
  for (ConditionCode cc : {kCondAlways, kCondNE, kCondG})
  {
    expected[here()] = top;
    EmitJumpToPointer(cc, reinterpret_cast<void*>(top));
  }
  EmitNops(200);
  for (ConditionCode cc : {kCondAlways, kCondB})
  {
    expected[here()] = top;
    EmitJumpToPointer(cc, reinterpret_cast<void*>(top));
  }

  // Forward jumps of both sizes, set when the write position reaches their target.
  ForwardJump short_jump{}, near_jump{};
  const uintptr_t short_at = here();
  BeginForwardJump(&short_jump, 1, kCondZ);
  const uintptr_t near_at = here();
  BeginForwardJump(&near_jump, 4, kCondAlways);
  EmitNops(100);
  expected[short_at] = here();
  EXPECT_EQ(SetForwardJumpTarget(short_jump, 1), 100 + 5);
  EmitNops(300);
  expected[near_at] = here();
  EXPECT_EQ(SetForwardJumpTarget(near_jump, 4), 400);

  // Open jumps patched later; the 32-bit one aligned to 16.
  const uintptr_t open8_at = here();
  uint8_t* const open8 = OpenJle8(0);
  const uintptr_t open32_at = here();
  uint8_t* const open32 = OpenJnz32(0);
  const uintptr_t open_jmp32_at = here();
  uint8_t* const open_jmp32 = OpenJmp32(0);
  EmitNops(17);
  expected[open8_at] = here();
  PatchJump8(open8);
  EmitNops(500);
  expected[open32_at] = here();
  PatchJump32(open32);
  EmitNops(3);
  AlignCode16(open_jmp32);
  expected[open_jmp32_at] = here();
  EXPECT_EQ(here() % 16, 0u);

  // A jump whose displacement is set directly.
  const uintptr_t rel_at = here();
  uint8_t* const rel = EmitJumpRel32(kCondL, 0x20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rel), rel_at + 2);
  expected[rel_at] = rel_at + 6 + 0x20;
  EmitNops(0x40);

  EXPECT_EQ(DecodedJumpTargets(buffer), expected);
}

TEST(Jumps, OpcodesAndSlideFollowTheJumpForm)
{
  CodeBuffer buffer(0x1000);
  const auto jump_bytes = [&](ConditionCode cc, int distance, bool slide) {
    buffer.Rewind();
    EmitJumpTo(cc, buffer.Start() + distance, slide);
    return HexBytes(buffer.Bytes());
  };
  EXPECT_EQ(jump_bytes(kCondAlways, 2 + 10, false), "eb 0a");
  EXPECT_EQ(jump_bytes(kCondE, 2 + 10, false), "74 0a");
  // Sliding takes off what the near form would have added.
  EXPECT_EQ(jump_bytes(kCondAlways, 2 + 10, true), "eb 07");
  EXPECT_EQ(jump_bytes(kCondE, 2 + 10, true), "74 06");
  EXPECT_EQ(jump_bytes(kCondAlways, 2 + 200, true), "e9 c5 00 00 00");
  EXPECT_EQ(jump_bytes(kCondE, 2 + 200, false), "0f 84 c4 00 00 00");
  EXPECT_EQ(jump_bytes(kCondAlways, 2 + 127, false), "eb 7f");
  EXPECT_EQ(jump_bytes(kCondAlways, 2 + 128, false), "e9 7d 00 00 00");

  struct Open8
  {
    uint8_t* (*open)(uint8_t);
    uint8_t opcode;
  };
  const Open8 open8[] = {{OpenJmp8, 0xEB}, {OpenJz8, 0x74}, {OpenJnz8, 0x75}, {OpenJns8, 0x79},
                         {OpenJg8, 0x7F},  {OpenJge8, 0x7D}, {OpenJl8, 0x7C}, {OpenJle8, 0x7E},
                         {OpenJae8, 0x73}, {OpenJb8, 0x72}, {OpenJbe8, 0x76}};
  for (const Open8& o : open8)
  {
    buffer.Rewind();
    EXPECT_EQ(o.open(0x12), buffer.Start() + 1);
    EXPECT_EQ(HexBytes(buffer.Bytes()), HexBytes({o.opcode, 0x12}));
  }
  struct Open32
  {
    uint8_t* (*open)(uint32_t);
    std::string opcode;
  };
  const Open32 open32[] = {{OpenJmp32, "e9"},       {OpenJz32, "0f 84"}, {OpenJnz32, "0f 85"}, {OpenJg32, "0f 8f"},
                           {OpenJge32, "0f 8d"}, {OpenJl32, "0f 8c"}, {OpenJle32, "0f 8e"}};
  for (const Open32& o : open32)
  {
    buffer.Rewind();
    EXPECT_EQ(o.open(0x12345678), buffer.Start() + (o.opcode.size() + 1) / 3);
    EXPECT_EQ(HexBytes(buffer.Bytes()), o.opcode + " 78 56 34 12");
  }
}

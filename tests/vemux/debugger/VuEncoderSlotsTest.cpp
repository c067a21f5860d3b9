// The VU tests' word encoders against the slot table of every VU instruction: the lower encoders,
// given a slot's opcode numbers, make the slot table's word for it; the upper encoder, given a
// mnemonic, selects the slot the table names it in.
#include "VuLowerWords.h"
#include "VuUpperWords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Slot
{
  std::string path;
  uint32_t upper = 0;
  uint32_t lower = 0;
  std::string mnemonic;  // "-" for a slot without an instruction
};

// The list `vu_slot_table.py --list` writes: "path<TAB>upper<TAB>lower<TAB>mnemonic".
std::vector<Slot> ReadSlots()
{
  std::vector<Slot> slots;
  std::ifstream file(VU_SLOT_LIST);
  std::string line;
  while (std::getline(file, line))
  {
    std::istringstream fields(line);
    Slot slot;
    std::string upper, lower;
    std::getline(fields, slot.path, '\t');
    std::getline(fields, upper, '\t');
    std::getline(fields, lower, '\t');
    std::getline(fields, slot.mnemonic, '\t');
    slot.upper = static_cast<uint32_t>(std::stoul(upper, nullptr, 16));
    slot.lower = static_cast<uint32_t>(std::stoul(lower, nullptr, 16));
    slots.push_back(slot);
  }
  return slots;
}

// The fields the table's words carry: dest xyzw, ft/it 1, fs/is 2, fd/id 3.
constexpr uint32_t kDest = LowerWord::kXyzw, kT = 1, kS = 2, kD = 3;

// The bits that select an upper slot: the opcode, and the sub-operation in the FD groups.
uint32_t UpperSlotBits(uint32_t word)
{
  return (word & 0x3F) >= 60 ? (word & 0x7FF) : (word & 0x3F);
}

TEST(VuEncoderSlots, LowerEncodersGivenASlotsNumbersMakeItsWord)
{
  const std::vector<Slot> slots = ReadSlots();
  ASSERT_EQ(slots.size(), 503u);
  int lower_slots = 0;
  for (const Slot& slot : slots)
  {
    unsigned opcode = 0, funct = 0, sub = 0;
    uint32_t word = 0;
    if (std::sscanf(slot.path.c_str(), "lower special 0x%x sub %u", &funct, &sub) == 2)
      word = LowerWord::Group(funct - 0x3C, sub, kDest, kT, kS);
    else if (std::sscanf(slot.path.c_str(), "lower special 0x%x", &funct) == 1)
      word = LowerWord::Special(funct, kDest, kT, kS, kD);
    else if (std::sscanf(slot.path.c_str(), "lower 0x%x", &opcode) == 1)
      word = LowerWord::Primary(opcode, kDest, kT, kS, 0);
    else
      continue;
    SCOPED_TRACE(slot.path + " " + slot.mnemonic);
    EXPECT_EQ(word, slot.lower);
    ++lower_slots;
  }
  EXPECT_EQ(lower_slots, 128 - 1 + 64 - 4 + 4 * 32);
}

TEST(VuEncoderSlots, NamedLowerEncodersMakeTheirInstructions)
{
  // Opcode bits 25-31 and, for FSSET, the immediate's bit 11 at bit 21.
  EXPECT_EQ(LowerWord::Iaddiu(1, 2, 0) >> 25, 0x08u);
  EXPECT_EQ(LowerWord::Isubiu(1, 2, 0) >> 25, 0x09u);
  EXPECT_EQ(LowerWord::Iaddiu(1, 2, 0x7FFF), (0x08u << 25) | (0xFu << 21) | (1u << 16) | (2u << 11) | 0x7FF);
  EXPECT_EQ(LowerWord::Fsset(0xFFF), (0x15u << 25) | (1u << 21) | 0x7FF);
  EXPECT_EQ(LowerWord::Imm24(0x13, 0xFFFFFF), (0x13u << 25) | 0xFFFFFF);
  EXPECT_EQ(LowerWord::Primary(0x20, 0, 0, 0, -1), (0x20u << 25) | 0x7FF);
}

TEST(VuEncoderSlots, UpperEncoderPutsEachMnemonicInItsSlot)
{
  // The forms the upper encoder leaves to GNU as: the cross products, the conversions, ABS, NOP.
  const std::set<std::string> left = {"OPMSUB", "OPMULA", "ITOF0", "ITOF4", "ITOF12", "ITOF15", "FTOI0",
                                      "FTOI4",  "FTOI12", "FTOI15", "ABS",  "NOP"};
  int encoded = 0;
  for (const Slot& slot : ReadSlots())
  {
    if (slot.path.rfind("upper", 0) != 0 || slot.mnemonic == "-")
      continue;
    SCOPED_TRACE(slot.path + " " + slot.mnemonic);
    const std::optional<uint32_t> word = VuUpperWords::Word(slot.mnemonic, kDest, kD, kS, kT);
    if (left.count(slot.mnemonic))
    {
      EXPECT_FALSE(word.has_value());
      continue;
    }
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(UpperSlotBits(*word), UpperSlotBits(slot.upper));
    EXPECT_EQ((*word >> 11) & 0x3FF, (kT << 5) | kS);
    if ((*word & 0x3F) < 60)
    {
      EXPECT_EQ((*word >> 6) & 31, kD);
    }
    ++encoded;
  }
  EXPECT_EQ(encoded, 83);
}

} // namespace

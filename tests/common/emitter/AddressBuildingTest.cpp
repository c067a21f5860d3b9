// Address expressions and their normalisation into memory operands: a lone register moves into
// the index slot, RSP never stays an index, factors become scales, and far host addresses are
// folded in relative to the code base or through a scratch register.
#include "common/emitter/CodeBuffer.h"

#include "common/emitter/Address.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"

#include <gtest/gtest.h>

using namespace x86Emitter;

namespace {

struct Normalised
{
  RegOperand base;
  RegOperand index;
  int32_t scale;
};

bool operator==(RegOperand a, RegOperand b)
{
  return a.id == b.id && (a.id < 0 || a.size == b.size);
}

} // namespace

TEST(AddressBuilding, MemoryOperandsAreNormalised)
{
  struct Case
  {
    const char* what;
    AddressExpr address;
    Normalised want;
  };
  const Case cases[] = {
    {"a lone base moves into the index slot", MakeAddress(RCX, NoRegister, 0, 8), {NoRegister, RCX, 0}},
    {"a lone index stays", AddRegDisp(R13, 0), {NoRegister, R13, 0}},
    {"RSP alone is base and index", MakeAddress(RSP, NoRegister, 0, 0), {RSP, RSP, 0}},
    {"RSP in the index slot alone", AddRegDisp(RSP, 16), {RSP, RSP, 0}},
    {"RSP beside a base trades places", MakeAddressBaseIndex(RAX, RSP), {RSP, RAX, 0}},
    {"factor 1", MakeAddress(RAX, RCX, 1, 0), {RAX, RCX, 0}},
    {"factor 2", MakeAddress(RAX, RCX, 2, 0), {RAX, RCX, 1}},
    {"factor 4", MakeAddress(RAX, RCX, 4, 0), {RAX, RCX, 2}},
    {"factor 8", MakeAddress(RAX, R9, 8, 0), {RAX, R9, 3}},
    {"a scaled index without base", MakeScaledIndex(RDX, 4), {NoRegister, RDX, 2}},
    {"factor 3", MakeScaledIndex(RDX, 3), {RDX, RDX, 1}},
    {"factor 5", MakeScaledIndex(R12, 5), {R12, R12, 2}},
    {"factor 9", MakeScaledIndex(RBP, 9), {RBP, RBP, 3}},
    {"nothing", MakeAbsoluteAddress(0x1000), {NoRegister, NoRegister, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const MemOperand mem = MakeMemOperand(c.address);
    EXPECT_EQ(mem.access_size, 0);
    EXPECT_TRUE(mem.base == c.want.base) << mem.base.id;
    EXPECT_TRUE(mem.index == c.want.index) << mem.index.id;
    EXPECT_EQ(mem.scale, c.want.scale);
    EXPECT_EQ(mem.displacement, c.address.displacement);
  }
}

TEST(AddressBuilding, AddedRegistersFillTheFreeSlotOrRaiseTheFactor)
{
  struct Case
  {
    const char* what;
    AddressExpr address;
    RegOperand added;
    AddressExpr want;
  };
  const Case cases[] = {
    {"into an empty address", MakeAbsoluteAddress(8), RAX, {RAX, NoRegister, 0, 8}},
    {"beside a base", MakeAddress(RAX, NoRegister, 0, 0), RCX, {RAX, RCX, 0, 0}},
    {"beside an index", AddRegDisp(RCX, 4), RDX, {RDX, RCX, 0, 4}},
    // Factor 0 already counts the index once.
    {"the index again", AddRegDisp(RCX, 0), RCX, {NoRegister, RCX, 2, 0}},
    {"the scaled index again", MakeScaledIndex(RCX, 4), RCX, {NoRegister, RCX, 5, 0}},
    {"the base again", MakeAddress(RBX, NoRegister, 0, 0), RBX, {NoRegister, RBX, 2, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const AddressExpr got = AddRegister(c.address, c.added);
    EXPECT_TRUE(got.base == c.want.base) << got.base.id;
    EXPECT_TRUE(got.index == c.want.index) << got.index.id;
    EXPECT_EQ(got.factor, c.want.factor);
    EXPECT_EQ(got.displacement, c.want.displacement);
  }
}

TEST(AddressBuilding, FarHostAddressesAreRebasedOnRbxOrAScratchRegister)
{
  CodeBuffer buffer(0x1000);
  const AddressExpr expr = AddRegDisp(RSI, 4);

  // A low address folds into the displacement.
  AddressExpr got = RebaseAddress(RAX, reinterpret_cast<void*>(0x5000), expr);
  EXPECT_EQ(got.displacement, 0x5004);
  EXPECT_TRUE(got.index == RSI);
  EXPECT_TRUE(IsEmpty(got.base));
  EXPECT_EQ(buffer.Size(), 0u);

  // Near the code base: RBX plus the distance.
  SetCodeBase(buffer.Start());
  got = RebaseAddress(RAX, buffer.Start() + 0x700, expr);
  EXPECT_TRUE(got.base == RBX);
  EXPECT_TRUE(got.index == RSI);
  EXPECT_EQ(got.displacement, 0x704);
  EXPECT_EQ(buffer.Size(), 0u);

  // Anywhere else: the address loaded into the scratch register, which joins the expression.
  SetCodeBase(nullptr);
  got = RebaseAddress(R11, buffer.Start() + 0x800, expr);
  EXPECT_TRUE(got.base == R11);
  EXPECT_TRUE(got.index == RSI);
  EXPECT_EQ(got.displacement, 4);
  const std::vector<uint8_t> lea = buffer.Bytes();
  ASSERT_EQ(lea.size(), 7u); // LEA R11, [RIP + disp32]
  EXPECT_EQ(HexBytes({lea[0], lea[1], lea[2]}), "4c 8d 1d");
}

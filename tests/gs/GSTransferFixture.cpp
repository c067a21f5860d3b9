#include "GSTransferFixture.h"

#include "GSTestLevels.h"

#include "vemux/GS/GSVectorLevel.h"

#include <cstring>
#include <random>

GSTransferFixture::GSTransferFixture()
  : pattern(RandomBytes(kGSLocalMemorySize, 1234))
{
  ResetMemory();
}

void GSTransferFixture::SetUp()
{
  if (!ProcessorRunsBuild(GSVectorIsaBuild(g_vector_isa_level)))
    GTEST_SKIP() << "this processor cannot run the build of vector level " << g_vector_isa_level;
}

void GSTransferFixture::ResetMemory()
{
  std::memcpy(mem.storage, pattern.data(), kGSLocalMemorySize);
  ref.bytes = pattern;
}

testing::AssertionResult GSTransferFixture::MemoryMatchesReference() const
{
  if (std::memcmp(mem.storage, ref.bytes.data(), kGSLocalMemorySize) == 0)
    return testing::AssertionSuccess();
  size_t i = 0;
  while (mem.storage[i] == ref.bytes[i])
    i++;
  return testing::AssertionFailure() << (testing::Message() << "first difference at byte 0x" << std::hex << i
                                                           << ": 0x" << int{mem.storage[i]} << " instead of 0x"
                                                           << int{ref.bytes[i]});
}

GIFRegBITBLTBUF GSTransferFixture::Blit(const gsref::Transfer& t)
{
  GIFRegBITBLTBUF b{};
  b.SBP = b.DBP = t.bp;
  b.SBW = b.DBW = t.bw;
  b.SPSM = b.DPSM = t.psm;
  return b;
}

GIFRegTRXPOS GSTransferFixture::Pos(const gsref::Transfer& t)
{
  GIFRegTRXPOS p{};
  p.SSAX = p.DSAX = t.x;
  p.SSAY = p.DSAY = t.y;
  return p;
}

GIFRegTRXREG GSTransferFixture::Reg(const gsref::Transfer& t)
{
  GIFRegTRXREG r{};
  r.RRW = t.w;
  r.RRH = t.h;
  return r;
}

size_t GSTransferFixture::TransferBytes(const gsref::Transfer& t)
{
  return (size_t{t.w} * t.h * gsref::TransferBits(t.psm) + 7) / 8;
}

std::vector<uint8_t> GSTransferFixture::RandomBytes(size_t size, uint32_t seed)
{
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i + 4 <= size; i += 4)
  {
    const uint32_t v = rng();
    std::memcpy(&bytes[i], &v, 4);
  }
  for (size_t i = size & ~size_t{3}; i < size; i++)
    bytes[i] = static_cast<uint8_t>(rng());
  return bytes;
}

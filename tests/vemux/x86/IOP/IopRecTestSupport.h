// What the IOP recompiler's tests share: the test machine with the GTE on its links and the
// recompiler reserved once, and a run of a program under a provider with the state it leaves.
#pragma once

#include "vemux/IOP/IopTestMachine.h"

#include "vemux/IOP/IopCpuProvider.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IopRecTest : public IopTest
{
public:
  // Lays out a fresh machine: memory, processor, the GTE links.
  void Fresh(bool extended = false);
  using IopTest::ResetMemory;

protected:
  void SetUp() override;
};

// A compiled fixture (scripts/fixtures/iop) with the result region qemu-mipsel left.
struct IopQemuFixture
{
  std::vector<uint8_t> image, expected;
  uint32_t resultAddress = 0;
  std::string error;
};
IopQemuFixture ReadIopQemuFixture(const std::string& name);
// Whether the result region in IOP memory is what qemu left.
bool IopResultMatchesQemu(const IopQemuFixture& fixture);

// Instruction words as the bytes IOP memory holds.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words);
inline constexpr uint32_t kJrRa = 0x03E00008;
inline constexpr uint32_t kBreak = 0x0000000D;

// Loads and runs a program from a fresh machine with the seeded registers under `provider`.
IopRunState RunIopUnder(IopRecTest& machine, const std::vector<uint8_t>& image,
                        const std::map<int, uint32_t>& seeds, const IopCpuProvider* provider, uint32_t slices);
// The same, the state captured into `state` (CaptureIopState).
void RunIopUnder(IopRecTest& machine, const std::vector<uint8_t>& image, const std::map<int, uint32_t>& seeds,
                 const IopCpuProvider* provider, uint32_t slices, IopRunState& state);

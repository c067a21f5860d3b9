// UNPACK through the command processor against the cases of the plain unpack model: every
// defined kind with and without M, USN, MODE, masks and CL/WL cycles, destinations near the end
// of VU memory, the data split over packets as the case records it and at every word. VU memory
// and the row registers must equal the model's.
#include "VifMachineFixture.h"

#include "common/CaseReader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct UnpackCase
{
  std::string name;
  uint32_t vif, code, cycle, mode, mask, row[4], col[4], tops;
  std::vector<uint8_t> data;
  std::vector<uint32_t> pieces;
  std::vector<uint8_t> before, after;
  uint32_t rowAfter[4];
};

std::vector<UnpackCase> LoadCases()
{
  CaseReader in(VIF_UNPACK_CASES);
  char magic[4];
  in.Bytes(magic, 4);
  const uint32_t version = in.Word();
  const uint32_t count = in.Word();
  std::vector<UnpackCase> cases;
  if (!in.Ok() || std::memcmp(magic, "VIFU", 4) != 0 || version != 1)
    return cases;
  for (uint32_t i = 0; i < count && in.Ok(); i++)
  {
    UnpackCase c;
    const std::vector<uint8_t> name = in.Block(in.Word());
    c.name.assign(name.begin(), name.end());
    c.vif = in.Word();
    c.code = in.Word();
    c.cycle = in.Word();
    c.mode = in.Word();
    c.mask = in.Word();
    in.Bytes(c.row, 16);
    in.Bytes(c.col, 16);
    c.tops = in.Word();
    c.data = in.Block(in.Word());
    c.pieces.resize(in.Word());
    for (uint32_t& start : c.pieces)
      start = in.Word();
    const uint32_t memsize = in.Word();
    c.before = in.Block(memsize);
    c.after = in.Block(memsize);
    in.Bytes(c.rowAfter, 16);
    cases.push_back(std::move(c));
  }
  return in.Ok() ? cases : std::vector<UnpackCase>{};
}

class VifUnpackModelTest : public VifMachineTest
{
protected:
  // Runs the case with the data cut at the byte offsets `starts`; the first packet begins with the
  // VIFcode. Returns a failure description, empty when memory, rows and state agree with the model.
  std::string Run(const UnpackCase& c, const std::vector<uint32_t>& starts)
  {
    const uint32_t unit = c.vif;
    vif0Reset();
    vif1Reset();
    VifRegisters& r = vifRegisters(unit);
    VifUnitState& s = vifStates[unit];
    r.cycle.value = c.cycle;
    r.mode.value = c.mode;
    r.mask.value = c.mask;
    r.tops.value = c.tops;
    std::memcpy(s.row, c.row, 16);
    std::memcpy(s.col, c.col, 16);
    uint8_t* memory = Regs(static_cast<int>(unit)).dataMem;
    std::memcpy(memory, c.before.data(), c.before.size());

    for (size_t p = 0; p < starts.size(); p++)
    {
      const size_t end = p + 1 < starts.size() ? starts[p + 1] : c.data.size();
      std::vector<uint32_t> packet;
      if (p == 0)
        packet.push_back(c.code);
      const size_t first = packet.size();
      packet.resize(first + (end - starts[p]) / 4);
      if (end > starts[p])
        std::memcpy(packet.data() + first, c.data.data() + starts[p], end - starts[p]);
      Feed(unit, packet);
      if (WordsLeft(unit) != 0)
        return "packet " + std::to_string(p) + " not consumed";
    }
    if (s.cmd != 0 || s.stage != 0)
      return "the command is still open";
    for (size_t i = 0; i < c.after.size(); i += 4)
    {
      if (std::memcmp(memory + i, c.after.data() + i, 4) != 0)
      {
        uint32_t got, want;
        std::memcpy(&got, memory + i, 4);
        std::memcpy(&want, c.after.data() + i, 4);
        char text[96];
        std::snprintf(text, sizeof(text), "memory at 0x%zx is 0x%08x, the model has 0x%08x", i, got, want);
        return text;
      }
    }
    if (std::memcmp(s.row, c.rowAfter, 16) != 0)
      return "the row registers differ";
    return {};
  }
};

TEST_F(VifUnpackModelTest, VuMemoryAndRowsEqualTheModelForEverySplit)
{
  const std::vector<UnpackCase> cases = LoadCases();
  ASSERT_FALSE(cases.empty()) << "no cases in " << VIF_UNPACK_CASES;
  size_t failures = 0;
  for (const UnpackCase& c : cases)
  {
    std::vector<std::vector<uint32_t>> splits = {c.pieces, {0}};
    // Two pieces cut at every word, for the shorter commands (the longer ones at a stride).
    const uint32_t words = static_cast<uint32_t>(c.data.size() / 4);
    const uint32_t stride = words > 64 ? 7 : 1;
    for (uint32_t w = 1; w < words; w += stride)
      splits.push_back({0, 4 * w});
    for (const std::vector<uint32_t>& split : splits)
    {
      const std::string failure = Run(c, split);
      if (!failure.empty() && failures++ < 10)
        ADD_FAILURE() << c.name << " in " << split.size() << " pieces"
                      << (split.size() > 1 ? " (second at byte " + std::to_string(split[1]) + ")" : "") << ": "
                      << failure;
    }
  }
  EXPECT_EQ(failures, 0u);
}

} // namespace

// Patch application against the independent model in scripts/fixtures/patch: each generated
// ".pnach" text is loaded, enabled from the case's settings and applied to EE RAM through the EE
// memory interface; RAM must equal the model's after the boot pass, the dynamic blocks and the
// continuous passes. Then what the model does not hold: handler pages and the just-enabled task.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kRamSize = 0x2000000;

struct PatchCase
{
  std::string name;
  std::string text;
  std::vector<std::string> enable;
  std::vector<std::string> disable;
  std::vector<std::string> enabled;
  bool widescreen = false;
  bool no_interlacing = false;
  uint32_t count = 0;
  uint32_t passes = 0;
  std::vector<uint32_t> dynamic;
  // (physical address, bytes) ranges of each stage.
  using Ranges = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
  Ranges init, boot, dyn, cont;
};

std::vector<uint8_t> HexBytes(const std::string& text)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

PatchCase ReadCase(const std::string& folder, const std::string& name)
{
  PatchCase c;
  c.name = name;
  c.text = FileSystem::LoadFileText((folder + "/" + name + ".pnach").c_str()).value_or("");
  std::ifstream in(folder + "/" + name + ".case");
  for (std::string line; std::getline(in, line);)
  {
    if (line.empty() || line[0] == '#')
      continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::istringstream fields(rest);
    std::string address, bytes;
    fields >> address >> bytes;
    if (key == "enable")
      c.enable.push_back(rest);
    else if (key == "disable")
      c.disable.push_back(rest);
    else if (key == "enabled")
      c.enabled.push_back(rest);
    else if (key == "widescreen")
      c.widescreen = rest == "1";
    else if (key == "nointerlacing")
      c.no_interlacing = rest == "1";
    else if (key == "count")
      c.count = static_cast<uint32_t>(std::stoul(rest));
    else if (key == "passes")
      c.passes = static_cast<uint32_t>(std::stoul(rest));
    else if (key == "dynamic")
      c.dynamic.push_back(static_cast<uint32_t>(std::stoul(rest, nullptr, 16)));
    else if (key == "init" || key == "boot" || key == "dyn" || key == "cont")
    {
      PatchCase::Ranges& ranges = key == "init" ? c.init : key == "boot" ? c.boot : key == "dyn" ? c.dyn : c.cont;
      ranges.emplace_back(static_cast<uint32_t>(std::stoul(address, nullptr, 16)), HexBytes(bytes));
    }
  }
  return c;
}

void Apply(std::vector<uint8_t>& image, const PatchCase::Ranges& ranges)
{
  for (const auto& [address, bytes] : ranges)
    std::memcpy(image.data() + address, bytes.data(), bytes.size());
}

// Takes the image from one stage's ranges to another's; both are given against the start image.
void Restage(std::vector<uint8_t>& image, const std::vector<uint8_t>& start, const PatchCase::Ranges& from,
             const PatchCase::Ranges& to)
{
  for (const auto& [address, bytes] : from)
    std::memcpy(image.data() + address, start.data() + address, bytes.size());
  Apply(image, to);
}

// The first address where RAM and the expected image differ, as text; empty when equal.
std::string FirstDifference(const std::vector<uint8_t>& expected)
{
  if (std::memcmp(eeMemBase, expected.data(), kRamSize) == 0)
    return {};
  for (uint32_t i = 0; i < kRamSize; ++i)
  {
    if (eeMemBase[i] != expected[i])
    {
      std::ostringstream out;
      out << "RAM differs at 0x" << std::hex << i << ": 0x" << int(eeMemBase[i]) << ", model 0x" << int(expected[i]);
      return out.str();
    }
  }
  return {};
}

class PatchModel : public ::testing::Test
{
public:
  static void SetUpTestSuite()
  {
    Host::Internal::SetBaseSettingsLayer(&s_settings);
    s_machine = new EEProgramMachine();
    EEProgram program;
    // User and kernel segments map RAM and the empty window after it one to one, as in the model.
    program.mappings = {{0x00000000, 0x20000000, 0}, {0x80000000, 0x20000000, 0}, {0xA0000000, 0x20000000, 0}};
    Error error;
    ASSERT_TRUE(s_machine->Load(program, &error)) << error.description;
    ASSERT_TRUE(iopReserveMemory(&error)) << error.description;
  }
  static void TearDownTestSuite()
  {
    Patch::UnloadPatches();
    delete s_machine;
  }

  static MemorySettingsInterface s_settings;
  static EEProgramMachine* s_machine;
};

MemorySettingsInterface PatchModel::s_settings;
EEProgramMachine* PatchModel::s_machine = nullptr;

// Loads the text as the game's patches with every named group of `enable` switched on.
void LoadGamePatches(MemorySettingsInterface& settings, const std::string& text, const std::vector<std::string>& enable)
{
  Patch::UnloadPatches();
  settings.Clear();
  settings.SetStringList("Patches", "Enable", enable);
  g_emulator_config.EnableWideScreenPatches = false;
  g_emulator_config.EnableNoInterlacingPatches = false;
  Patch::LoadPatchesFromString(Patch::s_game_patches, text);
}

uint32_t RamWord(uint32_t address)
{
  uint32_t value = 0;
  std::memcpy(&value, eeMemBase + address, sizeof(value));
  return value;
}

std::vector<std::function<void()>> s_cpu_tasks;

void QueueCpuTask(std::function<void()> task)
{
  s_cpu_tasks.push_back(std::move(task));
}

} // namespace

TEST_F(PatchModel, RamAfterEachPassEqualsTheModel)
{
  std::ifstream list(std::string(PATCH_CASES_DIR) + "/cases.txt");
  size_t cases = 0;
  std::vector<uint8_t> start(kRamSize, 0);
  std::vector<uint8_t> expected(kRamSize, 0);
  PatchCase::Ranges previous_init;
  for (std::string name; std::getline(list, name);)
  {
    SCOPED_TRACE(name);
    const PatchCase c = ReadCase(PATCH_CASES_DIR, name);
    ++cases;

    // The start image, and the expected image of the stage being checked.
    Restage(start, start, previous_init, c.init);
    previous_init = c.init;
    std::memcpy(eeMemBase, start.data(), kRamSize);
    std::vector<uint8_t>& stage = expected;
    std::memcpy(stage.data(), start.data(), kRamSize);
    iopResetMemory();

    s_settings.Clear();
    s_settings.SetStringList("Patches", "Enable", c.enable);
    s_settings.SetStringList("Patches", "Disable", c.disable);
    g_emulator_config.EnableWideScreenPatches = c.widescreen;
    g_emulator_config.EnableNoInterlacingPatches = c.no_interlacing;
    g_emulator_config.EnablePatches = true;
    g_emulator_config.EnableCheats = false;
    Patch::UnloadPatches();
    Patch::LoadPatchesFromString(Patch::s_game_patches, c.text);
    Patch::UpdateActivePatches(true, false, false, false);
    EXPECT_EQ(Patch::s_enabled_patches, c.enabled);
    EXPECT_EQ(Patch::GetActiveGamePatchCount(), c.count);

    Patch::ApplyBootPatches();
    Apply(stage, c.boot);
    EXPECT_EQ(FirstDifference(stage), "") << "after the boot pass";

    if (!c.dynamic.empty())
    {
      for (uint32_t address : c.dynamic)
        Patch::ApplyDynamicPatches(address);
      Restage(stage, start, c.boot, c.dyn);
      EXPECT_EQ(FirstDifference(stage), "") << "after the dynamic blocks";
    }

    for (uint32_t pass = 0; pass < c.passes; ++pass)
      Patch::ApplyContinuousPatches();
    Restage(stage, start, c.dynamic.empty() ? c.boot : c.dyn, c.cont);
    EXPECT_EQ(FirstDifference(stage), "") << "after " << c.passes << " continuous passes";
  }
  EXPECT_GT(cases, 100u);
}

// The interrupt mask register toggles the bits written to it: a write of the value it already holds
// would flip them back, so a continuous patch there must leave it alone once it holds.
TEST_F(PatchModel, APatchOnAHandlerPageWritesOnlyWhenTheValueDiffers)
{
  eeHwRegister32(EeReg::IntcMask) = 0;
  LoadGamePatches(s_settings, "patch=1,EE,1000F010,word,00000004\n", {});
  Patch::UpdateActivePatches(true, false, false, false);
  for (int pass = 0; pass < 3; ++pass)
  {
    Patch::ApplyContinuousPatches();
    EXPECT_EQ(eeHwRegister32(EeReg::IntcMask), 4u) << "pass " << pass;
  }
  Patch::UnloadPatches();
}

TEST_F(PatchModel, ADynamicPatchOnAHandlerPageMatchesNothing)
{
  eeHwRegister32(EeReg::IntcMask) = 0;
  LogCapture log;
  Patch::UnloadPatches();
  // The mask reads 0 through its handler, but the page has no memory to compare with.
  Patch::s_active_dynamic_patches = {{{{0x10, 0}}, {{0x10, 0xFFFF}}}};
  Patch::ApplyDynamicPatches(0x1000F000);
  EXPECT_EQ(eeHwRegister32(EeReg::IntcMask), 0u);
  EXPECT_EQ(log.Text().find("Applying Dynamic Patch"), std::string::npos);
  Patch::UnloadPatches();
}

// The task runs later on the CPU thread: it applies the place-3 commands of the groups named when
// they were switched on, from the group list as it stands when the task runs.
TEST_F(PatchModel, TheJustEnabledTaskKeepsItsNamesAndAppliesTheCurrentLists)
{
  std::memset(eeMemBase + 0x200000, 0, 16);
  Patch::SetCpuThreadRunner(QueueCpuTask);
  s_cpu_tasks.clear();
  LoadGamePatches(s_settings, "[Fly]\npatch=3,EE,00200000,word,11111111\npatch=0,EE,00200004,word,22222222\n",
                  {"Fly"});
  Patch::UpdateActivePatches(true, false, false, true);
  EXPECT_EQ(Patch::s_just_enabled_patches, std::vector<std::string>{"Fly"});
  ASSERT_EQ(s_cpu_tasks.size(), 1u);

  // A reload before the task runs: new lists, and the just-enabled names gone.
  Patch::s_game_patches.clear();
  Patch::LoadPatchesFromString(Patch::s_game_patches, "[Fly]\npatch=3,EE,00200000,word,33333333\n");
  Patch::s_just_enabled_patches.clear();
  Patch::UpdateActivePatches(false, false, false, false);
  ASSERT_EQ(s_cpu_tasks.size(), 1u);

  s_cpu_tasks.front()();
  EXPECT_EQ(RamWord(0x200000), 0x33333333u);
  EXPECT_EQ(RamWord(0x200004), 0u);

  // Nothing is queued when nothing was just switched on.
  Patch::UpdateActivePatches(true, false, false, true);
  EXPECT_EQ(s_cpu_tasks.size(), 1u);
  Patch::SetCpuThreadRunner(nullptr);
  Patch::UnloadPatches();
}

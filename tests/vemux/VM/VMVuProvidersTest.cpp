// The VU and EE execution providers the recompiler settings choose when a machine's providers are
// installed (the VU recompilers once their code area is set up), with the line logged for a unit
// whose recompiler does not run.
#include "FakeLifecycleLinks.h"

#include "common/LogRecorder.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kVu0Line = "The VU0 recompiler is not available; the interpreter runs instead.";
constexpr const char* kVu1Line = "The VU1 recompiler is not available; the interpreter runs instead.";

TEST(VMVuProviders, SettingsChooseTheProviders)
{
  struct Row
  {
    // `available`: the code area is there (else withheld, as a machine that cannot reserve it).
    bool vu0, vu1, dump, available;
    BaseVUmicroCPU* expected0;
    BaseVUmicroCPU* expected1;
    bool line0, line1;
  };
  const Row rows[] = {
    {true, true, false, false, &vu0Interpreter, &vu1Interpreter, true, true},
    {true, false, false, false, &vu0Interpreter, &vu1Interpreter, true, false},
    {false, true, false, false, &vu0Interpreter, &vu1Interpreter, false, true},
    {false, false, false, false, &vu0Interpreter, &vu1Interpreter, false, false},
    {true, true, true, false, &vu0Interpreter, &vu1Interpreter, false, false},
    {true, true, false, true, &vu0Recompiler, &vu1Recompiler, false, false},
    {false, true, false, true, &vu0Interpreter, &vu1Recompiler, false, false},
    {true, false, false, true, &vu0Recompiler, &vu1Interpreter, false, false},
    {true, true, true, true, &vu0Interpreter, &vu1Interpreter, false, false},
  };
  const VemuxConfig saved = g_emulator_config;
  for (const Row& row : rows)
  {
    FakeLifecycleLinks links;
    links.dump_loaded = row.dump;
    g_emulator_config.Cpu.Recompiler.EnableVU0 = row.vu0;
    g_emulator_config.Cpu.Recompiler.EnableVU1 = row.vu1;
    recWithholdCodeAreaForTest(!row.available);
    const LogRecorder log;
    VMManager::Internal::InstallProviders();
    const std::string text = log.Text();
    SCOPED_TRACE(testing::Message() << row.vu0 << row.vu1 << row.dump << row.available);
    EXPECT_EQ(activeVu0Cpu, row.expected0);
    EXPECT_EQ(activeVu1Cpu, row.expected1);
    EXPECT_EQ(text.find(kVu0Line) != std::string::npos, row.line0) << text;
    EXPECT_EQ(text.find(kVu1Line) != std::string::npos, row.line1) << text;
  }
  recWithholdCodeAreaForTest(false);
  mVUSetProvidersAvailable(false);
  mVUSelectProviders(false, false);
  g_emulator_config = saved;
}

// "EnableEE" selects the EE recompiler, its code area reserved on the first install; without the
// area the interpreter runs, and the log says why.
TEST(VMEeProvider, SettingsChooseTheProvider)
{
  constexpr const char* kEeLine = "The EE recompiler is not available; the interpreter runs instead.";
  constexpr const char* kAreaLine = "Failed to reserve the recompiler code area: withheld for a test";
  struct Row
  {
    bool enable, withheld;
    const EeCpuProvider* expected;
    bool lines;
  };
  const Row rows[] = {
    {true, false, &EeRecompilerProvider, false},
    {false, false, &EeInterpreterProvider, false},
    {true, true, &EeInterpreterProvider, true},
    {false, true, &EeInterpreterProvider, false},
    {true, false, &EeRecompilerProvider, false},
  };
  const VemuxConfig saved = g_emulator_config;
  for (const Row& row : rows)
  {
    FakeLifecycleLinks links;
    g_emulator_config.Cpu.Recompiler.EnableEE = row.enable;
    recWithholdCodeAreaForTest(row.withheld);
    const LogRecorder log;
    VMManager::Internal::InstallProviders();
    const std::string text = log.Text();
    SCOPED_TRACE(testing::Message() << row.enable << row.withheld);
    EXPECT_EQ(activeEeCpu, row.expected);
    EXPECT_EQ(text.find(kEeLine) != std::string::npos, row.lines) << text;
    EXPECT_EQ(text.find(kAreaLine) != std::string::npos, row.lines) << text;
  }
  recWithholdCodeAreaForTest(false);
  activeEeCpu = &EeInterpreterProvider;
  g_emulator_config = saved;
}

} // namespace

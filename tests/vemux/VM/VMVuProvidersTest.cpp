// The VU execution providers the recompiler settings choose when a machine's providers are
// installed, with the line logged for a unit whose recompiler does not run yet.
#include "FakeLifecycleLinks.h"

#include "common/LogRecorder.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kVu0Line = "The VU0 recompiler is not available; the interpreter runs instead.";
constexpr const char* kVu1Line = "The VU1 recompiler is not available; the interpreter runs instead.";

TEST(VMVuProviders, SettingsChooseTheProviders)
{
  struct Row
  {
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
    mVUSetProvidersAvailable(row.available);
    const LogRecorder log;
    VMManager::Internal::InstallProviders();
    const std::string text = log.Text();
    SCOPED_TRACE(testing::Message() << row.vu0 << row.vu1 << row.dump << row.available);
    EXPECT_EQ(activeVu0Cpu, row.expected0);
    EXPECT_EQ(activeVu1Cpu, row.expected1);
    EXPECT_EQ(text.find(kVu0Line) != std::string::npos, row.line0) << text;
    EXPECT_EQ(text.find(kVu1Line) != std::string::npos, row.line1) << text;
  }
  mVUSetProvidersAvailable(false);
  mVUSelectProviders(false, false);
  g_emulator_config = saved;
}

} // namespace

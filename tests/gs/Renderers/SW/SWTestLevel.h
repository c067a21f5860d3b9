#pragma once

// The software renderer's tests are compiled once per vector build, like the renderer; each
// build's suites carry its namespace in their names and are skipped on a processor that cannot
// run it.

#include <gtest/gtest.h>

#define SW_CONCAT_(a, b) a##_##b
#define SW_CONCAT(a, b) SW_CONCAT_(a, b)
// A suite name of this vector build.
#define SW_SUITE(name) SW_CONCAT(name, VEMUX_ISA)

bool ProcessorRunsBuild(int build);

namespace VEMUX_ISA {

class SWLevelTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!ProcessorRunsBuild(VEMUX_ISA_LEVEL))
      GTEST_SKIP() << "the processor cannot run this vector build";
  }
};

} // namespace VEMUX_ISA

// A VU machine with VU1's PATH1 and a GS thread that records every packet it receives.
#pragma once

#include "VuMachineFixture.h"
#include "VuPath1Thread.h"

#include <cstdint>
#include <memory>
#include <vector>

class VuPath1Test : public VuMachineTest
{
protected:
  void SetUp() override
  {
    VuMachineTest::SetUp();
    m_path1 = std::make_unique<VuPath1Thread>();
  }
  void TearDown() override
  {
    m_path1.reset();
    VuMachineTest::TearDown();
  }

  VuPath1Thread& Path1() { return *m_path1; }

private:
  std::unique_ptr<VuPath1Thread> m_path1;
};

// IOP programs that drive the serial ports and the USB controller as a guest driver does, under
// the interpreter and the recompiler: each ends, and each reads the ports as empty
// (scripts/fixtures/iop).
#include "vemux/IOP/IopTestMachine.h"

#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/SIO/Sio0.h"
#include "vemux/SIO/Sio2.h"
#include "vemux/SIO/SioIopLinks.h"
#include "vemux/USB/OhciController.h"
#include "vemux/USB/UsbIopLinks.h"
#include "vemux/x86/IOP/IopRecompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class PortLinks final : public UsbIopServices<SioIopServices<IopLinks>>
{
};

// What a program leaves in a register: a value, or a poll count that must not have run out.
struct Expected
{
  const char* what;
  uint32_t reg;
  uint32_t value;
  uint32_t mask = 0xFFFFFFFF;
  bool nonZero = false;
};

Expected Reached(const char* what, uint32_t reg)
{
  return {what, reg, 0, 0xFFFFFFFF, true};
}

constexpr uint32_t kS0 = 16;

class SerialPortPrograms : public IopTest
{
protected:
  static void SetUpTestSuite() { IopRecompilerProvider.Reserve(); }

  // The program under both providers from a fresh machine with fresh ports.
  void RunUnderBothProviders(const char* name, const std::vector<Expected>& expected)
  {
    std::string error;
    const std::vector<uint8_t> image = ReadFileBytes(std::string(IOP_FIXTURES_DIR) + "/" + name + ".bin", &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
    {
      SCOPED_TRACE(provider == &IopInterpreterProvider ? "interpreter" : "recompiler");
      ASSERT_TRUE(ResetIopTestMachine(false, &error)) << error;
      Iop::SetLinks(&m_links);
      sioInstall();
      ASSERT_TRUE(g_Sio0.Initialize());
      ASSERT_TRUE(g_Sio2.Initialize());
      ASSERT_TRUE(USB::OpenHost());
      ASSERT_TRUE(RunIopProgram(image, 0x10000, 2000, provider));
      for (const Expected& e : expected)
      {
        const uint32_t value = iopCpuRegs.gpr[e.reg];
        if (e.nonZero)
          EXPECT_NE(value, 0u) << e.what;
        else
          EXPECT_EQ(value & e.mask, e.value) << e.what << ": 0x" << std::hex << value;
      }
    }
    USB::CloseHost();
  }

  PortLinks m_links;
};

} // namespace

TEST_F(SerialPortPrograms, ASio2TransferEndsWithLine17AndItsDmaAndReadsAsNoDevice)
{
  RunUnderBothProviders("sio2-transfer",
                        {
                          Reached("channel 11 ended", kS0),
                          Reached("line 17 raised", kS0 + 1),
                          {"RECV1", kS0 + 2, kSio2Recv1NoDevice},
                          Reached("channel 12 ended", kS0 + 3),
                          {"the reply DMA wrote", kS0 + 4, 0xFFFFFFFF},
                          {"the empty FIFO", kS0 + 5, kSio2EmptyFifo},
                          {"ICR2: both flags and the master flag", kS0 + 6, 0xB0000000, 0xB0000000},
                          {"I_STAT: SIO2 and DMA lines", kS0 + 7, 0x00020008, 0x00020008},
                        });
}

TEST_F(SerialPortPrograms, ASio0StatusReadRaisesLine7EvenWhilePolledAndTheByteIsAnsweredAsNoDevice)
{
  RunUnderBothProviders("sio0-status",
                        {
                          {"status after the byte", kS0, kSio0StatusTxReady | kSio0StatusRxReady | kSio0StatusTxDone},
                          Reached("the interrupt came while the status was polled", kS0 + 1),
                          {"the reply byte", kS0 + 2, kSio0NoDeviceReply},
                          {"status with the interrupt", kS0 + 3, kSio0StatusTxReady | kSio0StatusTxDone | kSio0StatusIrq},
                          {"status after the acknowledge", kS0 + 4, kSio0StatusTxReady | kSio0StatusTxDone},
                          {"I_STAT: line 7", kS0 + 5, 1u << kSio0IrqLine, 1u << kSio0IrqLine},
                        });
}

TEST_F(SerialPortPrograms, TheUsbControllerHasTwoEmptyPortsAndItsFrameTimerRuns)
{
  RunUnderBothProviders("usb-ports",
                        {
                          {"HcRevision", kS0, kOhciRevision},
                          {"ports of the root hub", kS0 + 1, 2, 0xFF},
                          {"port 1: powered, nothing connected", kS0 + 2, kOhciPortPowered},
                          {"port 2: powered, nothing connected", kS0 + 3, kOhciPortPowered},
                          {"port 1 after an enable", kS0 + 4, kOhciPortPowered | kOhciPortConnectChanged},
                          {"frame number before", kS0 + 5, 0},
                          Reached("line 22 raised", kS0 + 6),
                          Reached("frame number after", kS0 + 7),
                        });
}

#include "vemux/DEV9/AtaDevice.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kAtaStatus = 0x1000004E;
constexpr uint32_t kAtaAltStatus = 0x1000005C;
constexpr uint16_t kAbsentDriveStatus = 0xFF7F;

class NoDriveAtaDevice final : public AtaDevice
{
public:
  uint16_t Read(uint32_t address, int) override
  {
    return address == kAtaStatus || address == kAtaAltStatus ? kAbsentDriveStatus : 0;
  }
  void Write(uint32_t, uint16_t, int) override {}
  bool IsDmaReady() override { return false; }
  int32_t ReadDMA8Mem(uint8_t*, int32_t) override { return 0; }
  int32_t WriteDMA8Mem(const uint8_t*, int32_t) override { return 0; }
  void Async(uint32_t) override {}
  void HardReset() override {}
  int32_t Open(const std::string& path) override
  {
    LogError("DEV9: ATA: No drive to open '%s' on", path.c_str());
    return -1;
  }
  void Close() override {}
};

} // namespace

AtaDevice::~AtaDevice() = default;

std::unique_ptr<AtaDevice> MakeAtaDevice()
{
  return std::make_unique<NoDriveAtaDevice>();
}

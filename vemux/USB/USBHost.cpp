#include "vemux/USB/USBHost.h"

#include "vemux/State/StateWrapper.h"
#include "vemux/USB/OhciController.h"

#include <memory>

namespace {

std::unique_ptr<OhciController> s_controller;

constexpr uint32_t kOhciBlockMask = 0xFF;

} // namespace

bool USB::OpenHost()
{
  s_controller = std::make_unique<OhciController>();
  return true;
}

void USB::CloseHost()
{
  s_controller.reset();
}

// No USB device type is built: a port's configured device is never created, so a change of it
// leaves both ports empty.
void USB::ApplySettings(const VemuxConfig&) {}

void USB::ResetHost()
{
  if (s_controller)
    s_controller->Reset();
}

uint32_t USB::ReadOhciRegister(uint32_t address)
{
  return s_controller ? s_controller->ReadRegister(address & kOhciBlockMask) : 0;
}

void USB::WriteOhciRegister(uint32_t address, uint32_t value)
{
  if (s_controller)
    s_controller->WriteRegister(address & kOhciBlockMask, value);
}

void USB::AdvanceClock(uint32_t cycles)
{
  if (s_controller)
    s_controller->AdvanceClock(cycles);
}

bool USB::FreezeState(StateWrapper& sw)
{
  if (!s_controller)
    return !sw.HasError();
  if (sw.IsReading() && !sw.MarkerIsNext("USB"))
  {
    s_controller->Reset();
    return !sw.HasError();
  }
  return sw.CheckMarker("USB") && s_controller->Freeze(sw);
}

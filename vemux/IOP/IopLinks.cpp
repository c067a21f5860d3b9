#include "vemux/IOP/IopLinks.h"


namespace {

IopLinks s_default_links;
IopLinks* s_links = &s_default_links;

} // namespace

IopLinks::~IopLinks() = default;

uint64_t IopLinks::Spu2LastCycle()
{
  return 0;
}

void IopLinks::Spu2CatchUp() {}

void IopLinks::Dev9CatchUp() {}

void IopLinks::UsbAdvanceClock(uint32_t) {}

void IopLinks::CdvdOnVBlank() {}

void IopLinks::ResetDevices() {}

void IopLinks::CloseHostHandles() {}

uint32_t IopLinks::RunImportHook(uint32_t, uint32_t)
{
  return 0;
}

void IopLinks::ClearIrxModules() {}

const char* IopLinks::InjectedModulePath()
{
  return "";
}

bool IopLinks::HasBreakpointAt(uint32_t)
{
  return false;
}

bool IopLinks::HasMemoryChecks()
{
  return false;
}

bool IopLinks::BreakpointStopsAt(uint32_t)
{
  return false;
}

bool IopLinks::MemoryCheckStops(uint32_t, uint32_t, uint32_t, bool)
{
  return false;
}

void IopLinks::ClearBreakpointSkip() {}

bool IopLinks::ExecuteCop2()
{
  return false;
}

bool IopLinks::LoadCop2(uint32_t, uint32_t)
{
  return false;
}

bool IopLinks::StoreCop2(uint32_t, uint32_t*)
{
  return false;
}

uint8_t IopLinks::CdvdRead(uint32_t)
{
  return 0;
}

void IopLinks::CdvdWrite(uint32_t, uint8_t) {}

uint16_t IopLinks::Spu2Read(uint32_t)
{
  return 0;
}

void IopLinks::Spu2Write(uint32_t, uint16_t) {}

uint32_t IopLinks::Dev9Read(uint32_t, uint32_t)
{
  return 0;
}

void IopLinks::Dev9Write(uint32_t, uint32_t, uint32_t) {}

uint8_t IopLinks::Sio0ReadData()
{
  return 0;
}

void IopLinks::Sio0SetTxData(uint8_t) {}

uint16_t IopLinks::Sio0Read(uint32_t)
{
  return 0;
}

void IopLinks::Sio0Write(uint32_t, uint16_t) {}

uint8_t IopLinks::CdromRead(uint32_t)
{
  return 0;
}

void IopLinks::CdromWrite(uint32_t, uint8_t) {}

uint32_t IopLinks::PgifDmaRead(uint32_t)
{
  return 0;
}

void IopLinks::PgifDmaWrite(uint32_t, uint32_t) {}

uint32_t IopLinks::PgifRead32(uint32_t)
{
  return 0;
}

void IopLinks::PgifWrite32(uint32_t, uint32_t) {}

uint32_t IopLinks::MdecReadCommand()
{
  return 0;
}

void IopLinks::MdecWriteCommand(uint32_t) {}

void IopLinks::MdecWriteControl(uint32_t) {}

void IopLinks::MdecDma(uint32_t) {}

uint32_t IopLinks::UsbRead(uint32_t)
{
  return 0;
}

void IopLinks::UsbWrite(uint32_t, uint32_t) {}

void IopLinks::Spu2DmaRead(uint32_t, uint16_t*, uint32_t) {}

void IopLinks::Spu2DmaWrite(uint32_t, const uint16_t*, uint32_t) {}

void IopLinks::Spu2DmaDone(uint32_t) {}

void IopLinks::Dev9DmaRead(uint8_t*, uint32_t) {}

void IopLinks::Dev9DmaWrite(const uint8_t*, uint32_t) {}

void IopLinks::SifDmaStart(uint32_t) {}

void IopLinks::CdromDma(uint32_t, uint32_t, uint32_t) {}

void IopLinks::Sio2SetDmaBlockSize(uint32_t) {}

uint8_t IopLinks::Sio2Read8()
{
  return 0;
}

void IopLinks::Sio2Write8(uint8_t) {}

uint32_t IopLinks::Sio2Read32(uint32_t)
{
  return 0;
}

void IopLinks::Sio2Write32(uint32_t, uint32_t) {}

void Iop::SetLinks(IopLinks* links)
{
  s_links = links ? links : &s_default_links;
}

IopLinks& Iop::Links()
{
  return *s_links;
}

#include "vemux/IPU/IpuState.h"

#include "vemux/EE/EeHwRegisters.h"

IpuCommandProgress ipuCommand;
IpuBitstreamState ipuBitstream;
alignas(16) IpuDecoderState ipuDecoder;
alignas(16) IpuFifoPair ipuFifo;
uint16_t ipuVqClut[16];
uint16_t ipuThreshold0;
uint16_t ipuThreshold1;
uint32_t ipuCodedBlockPattern;
uint8_t ipuInFifoWantsData;
uint8_t ipuWaitingForOutput;
uint8_t ipuWaitingForInput;
int32_t ipuVdecCount;
uint8_t ipuBdecOutputPrimed;
uint8_t ipuIdecOutputPrimed;
int32_t ipuMbaiAccumulator;
alignas(16) uint8_t ipuIndx4[128];
IpuWorker ipuWorker;

uint32_t& ipuRegister32(uint32_t address)
{
  return eeHwRegister32(address);
}

uint64_t& ipuRegister64(uint32_t address)
{
  return eeHwRegister64(address);
}

void ipuEndCommand()
{
  ipuCtrl() &= ~IpuCtrl::Busy;
  eeRaiseIntcIrq(kIntcIpu);
}

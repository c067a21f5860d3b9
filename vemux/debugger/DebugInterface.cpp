#include "vemux/debugger/DebugInterface.h"

#include "vemux/debugger/EeDisassembler.h"

BiosThread::~BiosThread() = default;

std::string DebugInterface::DisassembleAt(uint32_t address, bool simplify)
{
  std::string text;
  DisassembleEeInstruction(text, ReadU32(address, nullptr), address, simplify);
  return text;
}

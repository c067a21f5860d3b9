#include "vemux/debugger/EeDisassembler.h"

#include "vemux/EE/EeOpcodes.h"

void DisassembleEeInstruction(std::string& out, uint32_t opcode, uint32_t pc, bool simplify)
{
  RunEeDisasmPrinter(eeLookupOpcode(opcode).disassemble, out, opcode, pc, simplify);
}

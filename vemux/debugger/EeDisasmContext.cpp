#include "vemux/debugger/EeDisassembler.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

thread_local uint32_t g_disasm_pc;
thread_local uint32_t g_disasm_opcode;
thread_local bool g_disasm_simplify;
thread_local char g_disasm_imm_text[32];
thread_local char g_disasm_regs_text[64];

void RunEeDisasmPrinter(EeDisasmPrinter printer, std::string& out, uint32_t opcode, uint32_t pc, bool simplify)
{
  g_disasm_pc = pc;
  g_disasm_opcode = opcode;
  g_disasm_simplify = simplify;
  printer(out);
}

void AppendFormatted(std::string& out, const char* format, ...)
{
  char buffer[128];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (needed >= 0 && needed <= 126)
  {
    out += buffer;
  }
  else if (needed > 126)
  {
    // The text did not fit on the stack: format it again at its full size.
    const size_t size = static_cast<size_t>(needed) + 2;
    std::unique_ptr<char[]> text(new char[size]());
    if (std::vsnprintf(text.get(), static_cast<size_t>(needed) + 1, format, again) >= 0)
      out += text.get();
  }
  va_end(again);
}

void AppendBranchTarget(std::string& out, uint32_t target)
{
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "->$0x%08X", target);
  out += buffer;
}

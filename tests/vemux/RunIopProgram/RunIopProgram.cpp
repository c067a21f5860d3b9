// RunIopProgram: loads a flat binary into IOP RAM at an address and runs it until its BREAK or a
// slice limit, then prints the registers and the chosen memory; with --cpu both it runs the
// program under the interpreter and under the recompiler from the same start and prints the first
// difference of the registers, COP0 and GTE registers and RAM (exit 1) or "same". A run that stops
// other than at its BREAK (an exception, a pc outside memory, the slice limit) exits with status 3
// and says on the error output how it stopped. The IOP's memory reads unmapped addresses as zero
// and drops stores to them, so a load or store stops nothing.
//
//   RunIopProgram --bin FILE [--at ADDRESS] [--cpu interpreter|recompiler|both] [--slices N]
//                 [--reg N=VALUE]... [--dump ADDRESS:SIZE]...
//
// A slice is 8000 EE cycles; the default address is 0x10000 and the default limit 1000 slices.
#include "vemux/IOP/IopTestMachine.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options
{
  std::string bin;
  uint32_t at = 0x10000;
  std::string cpu = "interpreter";
  uint32_t slices = 1000;
  std::vector<std::pair<int, uint32_t>> regs;
  std::vector<std::pair<uint32_t, uint32_t>> dumps;
};

int Usage()
{
  std::fputs("usage: RunIopProgram --bin FILE [--at ADDRESS] [--cpu interpreter|recompiler|both] [--slices N]\n"
             "                     [--reg N=VALUE]... [--dump ADDRESS:SIZE]...\n",
             stderr);
  return 2;
}

bool Number(const char* text, uint32_t* value)
{
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 0);
  if (*text == '\0' || *end != '\0' || parsed > 0xFFFFFFFFul)
    return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// "A:B" or "A=B" into two numbers.
bool Pair(const char* text, char separator, uint32_t* first, uint32_t* second)
{
  const char* split = std::strchr(text, separator);
  if (!split)
    return false;
  const std::string left(text, split);
  return Number(left.c_str(), first) && Number(split + 1, second);
}

bool Parse(int argc, char** argv, Options* options)
{
  for (int i = 1; i + 1 < argc; i += 2)
  {
    const std::string arg = argv[i];
    const char* value = argv[i + 1];
    uint32_t a = 0, b = 0;
    if (arg == "--bin")
      options->bin = value;
    else if (arg == "--at" && Number(value, &a) && a % 4 == 0)
      options->at = a;
    else if (arg == "--cpu" && (std::strcmp(value, "interpreter") == 0 || std::strcmp(value, "recompiler") == 0 ||
                                std::strcmp(value, "both") == 0))
      options->cpu = value;
    else if (arg == "--slices" && Number(value, &a) && a > 0)
      options->slices = a;
    else if (arg == "--reg" && Pair(value, '=', &a, &b) && a > 0 && a < 32)
      options->regs.emplace_back(static_cast<int>(a), b);
    else if (arg == "--dump" && Pair(value, ':', &a, &b) && b <= 0x200000)
      options->dumps.emplace_back(a, b);
    else
      return false;
  }
  return argc % 2 == 1 && !options->bin.empty();
}

IopGteLinks s_links;

// A fresh machine with the seeded registers runs the image; false when the machine or the image
// cannot be had.
bool Run(const Options& options, const std::vector<uint8_t>& image, const IopCpuProvider* provider, bool* ended)
{
  std::string error;
  if (!ResetIopTestMachine(false, &error))
  {
    std::fprintf(stderr, "RunIopProgram: %s\n", error.c_str());
    return false;
  }
  Iop::SetLinks(&s_links);
  for (const auto& [reg, value] : options.regs)
    iopCpuRegs.gpr[reg] = value;
  *ended = RunIopProgram(image, options.at, options.slices, provider);
  return true;
}

std::string Hex(uint32_t value)
{
  char text[12];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

// How a run that did not reach its BREAK stopped: the exception it took (each sends it to the
// vector, which jumps to itself), a pc outside memory, or the slice limit.
std::string DescribeStop(const Options& options)
{
  constexpr uint32_t kCauseBranchDelay = 0x80000000;
  const uint32_t cause = iopCpuRegs.cop0[IopCop0::Cause];
  const uint32_t at = iopCpuRegs.cop0[IopCop0::EPC] + ((cause & kCauseBranchDelay) ? 4 : 0);
  switch ((cause >> 2) & 31)
  {
    case 0: break;
    case 8: return "a system call exception (pc " + Hex(at) + ")";
    case 10: return "a reserved instruction exception (pc " + Hex(at) + ")";
    case 12: return "an overflow exception (pc " + Hex(at) + ")";
    default: return "exception code " + std::to_string((cause >> 2) & 31) + " (pc " + Hex(at) + ")";
  }
  uint32_t word = 0;
  if (!iopMemSafeReadBytes(iopCpuRegs.pc, &word, sizeof(word)))
    return "a fetch from unmapped address " + Hex(iopCpuRegs.pc);
  return "the limit of " + std::to_string(options.slices) + " slices";
}

void Print(const Options& options, bool ended)
{
  std::printf("%s\n", ended ? "break" : ("stopped at " + DescribeStop(options)).c_str());
  for (int i = 0; i < 32; i++)
    std::printf("r%d=0x%08x%s", i, iopCpuRegs.gpr[i], i % 8 == 7 ? "\n" : " ");
  std::printf("hi=0x%08x lo=0x%08x pc=0x%08x\n", iopCpuRegs.hi, iopCpuRegs.lo, iopCpuRegs.pc);
  for (const auto& [address, size] : options.dumps)
  {
    // A byte no page maps shows as "--", never as a zero the memory would hold.
    std::printf("0x%08x:", address);
    for (uint32_t i = 0; i < size; i++)
    {
      uint8_t byte = 0;
      if (iopMemSafeReadBytes(address + i, &byte, 1))
        std::printf(" %02x", byte);
      else
        std::printf(" --");
    }
    std::printf("\n");
  }
}

// Every stop but the program's BREAK is a failed run: status 3 and a line that says why.
int Finish(const Options& options, bool ended, int status)
{
  if (ended)
    return status;
  std::fflush(stdout);
  std::fprintf(stderr, "RunIopProgram: stopped at %s\n", DescribeStop(options).c_str());
  return 3;
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!Parse(argc, argv, &options))
    return Usage();
  std::string error;
  const std::vector<uint8_t> image = ReadFileBytes(options.bin, &error);
  if (!error.empty() || image.empty())
  {
    std::fprintf(stderr, "RunIopProgram: %s\n", error.empty() ? "the program is empty" : error.c_str());
    return 2;
  }
  const bool both = options.cpu == "both";
  if (both || options.cpu == "recompiler")
    IopRecompilerProvider.Reserve();
  bool ended = false;
  if (!both)
  {
    if (!Run(options, image, options.cpu == "recompiler" ? &IopRecompilerProvider : &IopInterpreterProvider, &ended))
      return 2;
    Print(options, ended);
    return Finish(options, ended, 0);
  }
  if (!Run(options, image, &IopInterpreterProvider, &ended))
    return 2;
  const IopRunState interpreted = CaptureIopState();
  const bool interpreter_ended = ended;
  const std::string interpreter_stop = ended ? std::string() : DescribeStop(options);
  if (!Run(options, image, &IopRecompilerProvider, &ended))
    return 2;
  const std::string difference = DescribeIopDifference(interpreted, CaptureIopState());
  std::printf("%s\n", difference.c_str());
  std::fflush(stdout);
  if (!interpreter_ended)
  {
    std::fprintf(stderr, "RunIopProgram: stopped at %s under the interpreter\n", interpreter_stop.c_str());
    return 3;
  }
  return Finish(options, ended, difference == "same" ? 0 : 1);
}

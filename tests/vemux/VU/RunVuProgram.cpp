// Runs VU micro programs on two providers from the same seeded state and prints the first field
// that differs. Programs come from a file or are generated from seeds.
//
//   RunVuProgram [--providers interp,microvu] [--unit 0|1] [--seed S] [--cycles C] FILE
//   RunVuProgram [--providers interp,microvu] --generate COUNT
//
// A program file holds whitespace-separated hexadecimal words, lower word first in each pair;
// "#" starts a comment. The exit status is 0 when every run agrees, 1 on a difference, 2 on bad
// arguments or input.
#include "VuDifferential.h"

#include "common/Error.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

BaseVUmicroCPU* ProviderNamed(const std::string& name, int unit)
{
  if (name == "interp")
    return unit == 0 ? static_cast<BaseVUmicroCPU*>(&vu0Interpreter) : &vu1Interpreter;
  if (name == "microvu")
    return unit == 0 ? static_cast<BaseVUmicroCPU*>(&vu0Recompiler) : &vu1Recompiler;
  return nullptr;
}

bool ReadProgram(const std::string& path, std::vector<uint32_t>& words)
{
  std::ifstream file(path);
  if (!file)
    return false;
  std::string line;
  while (std::getline(file, line))
  {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string field;
    while (fields >> field)
    {
      char* end = nullptr;
      const unsigned long value = std::strtoul(field.c_str(), &end, 16);
      if (*end != '\0' || value > 0xFFFFFFFFul)
        return false;
      words.push_back(static_cast<uint32_t>(value));
    }
  }
  return !words.empty() && words.size() % 2 == 0;
}

int Usage()
{
  std::fprintf(stderr, "usage: RunVuProgram [--providers A,B] [--unit 0|1] [--seed S] [--cycles C] FILE\n"
                       "       RunVuProgram [--providers A,B] --generate COUNT\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  std::string providers = "interp,microvu";
  std::string path;
  VuProgramImage image;
  int generate = 0;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--providers" && has_value)
      providers = argv[++i];
    else if (arg == "--unit" && has_value)
      image.unit = std::atoi(argv[++i]) == 0 ? 0 : 1;
    else if (arg == "--seed" && has_value)
      image.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--cycles" && has_value)
      image.cycles = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--generate" && has_value)
      generate = std::atoi(argv[++i]);
    else if (!arg.empty() && arg[0] != '-' && path.empty())
      path = arg;
    else
      return Usage();
  }
  const size_t comma = providers.find(',');
  if (comma == std::string::npos || (path.empty() == (generate <= 0)))
    return Usage();
  const std::string first = providers.substr(0, comma), second = providers.substr(comma + 1);
  if (!ProviderNamed(first, 0) || !ProviderNamed(second, 0))
    return Usage();
  if (!path.empty() && !ReadProgram(path, image.micro))
  {
    std::fprintf(stderr, "RunVuProgram: cannot read a program of word pairs from %s\n", path.c_str());
    return 2;
  }

  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error) || !mVUSetUpUnits(&error))
  {
    std::fprintf(stderr, "RunVuProgram: %s\n", error.description.c_str());
    return 2;
  }
  vu0Recompiler.ResetUnit();
  vu1Recompiler.ResetUnit();
  VuPath1Thread path1;
  int differences = 0;
  const int runs = generate > 0 ? generate : 1;
  for (int run = 0; run < runs; ++run)
  {
    if (generate > 0)
    {
      std::mt19937 random(static_cast<uint32_t>(run + 1));
      image.unit = run & 1;
      image.seed = static_cast<uint32_t>(run + 1);
      image.micro = VuGenerateProgram(random, image.unit, 12, 1 + run % 4);
    }
    const VuOutcome a = VuRunImage(*ProviderNamed(first, image.unit), image, path1);
    const VuOutcome b = VuRunImage(*ProviderNamed(second, image.unit), image, path1);
    const std::string difference = VuFirstDifference(a, b);
    if (!difference.empty())
    {
      std::printf("program %d (VU%d, seed %u): %s\n", run, image.unit, image.seed, difference.c_str());
      ++differences;
    }
  }
  std::printf("%d of %d programs agree\n", runs - differences, runs);
  eeReleaseMachineMemory();
  return differences ? 1 : 0;
}

// Reads names one per line on stdin and prints each demangled, or the name itself when it does
// not demangle, as c++filt does. Options: -s STYLE (a name of the style table; default "auto"),
// -p (no argument lists). Qualifiers are always printed, as in c++filt.
#include "syb/legacy_demangler/legacy_demangler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int usage()
{
  std::fprintf(stderr, "usage: legacy_demangle_filter [-p] [-s STYLE] < names\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  int options = syb::LEGACY_OPT_PARAMS | syb::LEGACY_OPT_QUALIFIERS;
  int style = syb::LEGACY_STYLE_DEFAULT;
  for (int i = 1; i < argc; i++)
  {
    if (std::strcmp(argv[i], "-p") == 0)
    {
      options &= ~syb::LEGACY_OPT_PARAMS;
    }
    else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
    {
      const char* name = argv[++i];
      style = 0;
      for (const syb::LegacyDemangleStyle& entry : syb::style_table)
        if (std::strcmp(entry.name, name) == 0)
          style = entry.bits;
      if (style == 0)
      {
        std::fprintf(stderr, "unknown style: %s\n", name);
        return usage();
      }
    }
    else
    {
      return usage();
    }
  }

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line))
  {
    char* demangled = style == -1 ? nullptr : syb::legacy_demangle(line.c_str(), options | style);
    std::cout << (demangled ? demangled : line) << '\n';
    std::free(demangled);
  }
  return 0;
}

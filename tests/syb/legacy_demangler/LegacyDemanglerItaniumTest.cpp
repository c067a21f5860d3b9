// Names in the Itanium C++ scheme go to libiberty unchanged: the exported names of Debian's
// libstdc++ read as Debian's own c++filt reads them.
#include "syb/legacy_demangler/FilterRunner.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kLibstdcxx[] = "/usr/lib/x86_64-linux-gnu/libstdc++.so.6";

// c++filt's default options: argument lists, qualifiers, and libiberty's verbose form (which
// spells out the std:: abbreviations); the demangler hands the bits on to libiberty.
constexpr int kLibibertyVerbose = 0x8;

std::vector<std::string> itanium_names_of(const char* library)
{
  const std::string command = std::string("nm -D --defined-only --without-symbol-versions ") + library;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::vector<std::string> names;
  if (!pipe)
    return names;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe.get()))
  {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    const std::size_t last_space = text.rfind(' ');
    const std::string name = last_space == std::string::npos ? text : text.substr(last_space + 1);
    if (name.rfind("_Z", 0) == 0)
      names.push_back(name);
  }
  return names;
}

TEST(LegacyDemanglerItanium, LibstdcxxNamesReadAsDebianCxxfiltReadsThem)
{
  const std::vector<std::string> names = itanium_names_of(kLibstdcxx);
  ASSERT_GT(names.size(), 1000u) << "no exported names read from " << kLibstdcxx;
  ScratchFolder folder;
  const std::vector<std::optional<std::string>> expected = FilterRunner("c++filt", folder.path()).run(names);
  ASSERT_EQ(expected.size(), names.size());
  int differences = 0;
  for (std::size_t i = 0; i < names.size(); i++)
  {
    std::unique_ptr<char, decltype(&std::free)> ours(
      syb::legacy_demangle(names[i].c_str(), syb::LEGACY_OPT_PARAMS | syb::LEGACY_OPT_QUALIFIERS | kLibibertyVerbose),
      &std::free);
    const std::string text = ours ? ours.get() : names[i];
    if (expected[i] != text && ++differences <= 20)
      ADD_FAILURE() << names[i] << "\n  c++filt: " << expected[i].value_or("(crashed)") << "\n  ours:    " << text;
  }
  EXPECT_EQ(differences, 0);
}

} // namespace

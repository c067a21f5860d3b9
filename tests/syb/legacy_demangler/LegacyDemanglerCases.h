#pragma once

#include <span>
#include <string>

// The demangler's rules as cases: a name, the options word and the text the rules give.
struct LegacyCase
{
  const char* name;
  int options;
  const char* expected; // null: not recognised
};

extern const std::span<const LegacyCase> kGnuNameCases;
extern const std::span<const LegacyCase> kSignatureAndTypeCases;
extern const std::span<const LegacyCase> kOtherStyleCases;
extern const std::span<const LegacyCase> kGnatNameCases;

// The demangled text, or "(null)".
std::string demangled(const char* name, int options);

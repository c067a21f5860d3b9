#pragma once

#include "syb/legacy_demangler/legacy_demangler.h"

#include <span>
#include <string>

// The demangler's rules as cases: a name, the options word and the text the rules give.
struct LegacyCase
{
  const char* name;
  int options;
  const char* expected; // null: not recognised
};

// The options words of most cases: parameters shown, and qualifiers as well.
constexpr int P = syb::LEGACY_OPT_PARAMS;
constexpr int PQ = syb::LEGACY_OPT_PARAMS | syb::LEGACY_OPT_QUALIFIERS;

extern const std::span<const LegacyCase> kGnuNameCases;
extern const std::span<const LegacyCase> kSignatureAndTypeCases;
extern const std::span<const LegacyCase> kOtherStyleCases;
extern const std::span<const LegacyCase> kGnatNameCases;

// The demangled text, or "(null)".
std::string demangled(const char* name, int options);

#pragma once

#include <functional>
#include <optional>
#include <string>

// Where the demangler, built to its rules, settles a name differently from the 2005 c++filt
// (binutils 2.16.1): one row per case, with the rule it follows, an example and a test that
// recognises the case among the differential's mismatches.

struct Mismatch
{
  std::string style; // c++filt's style name
  bool params;       // argument lists printed (c++filt without -p)
  std::string name;
  std::optional<std::string> reference; // c++filt's line; empty when c++filt crashed
  std::string ours;
};

// Runs c++filt on a name placed after a long filler name, so that what lies in its buffer past
// the name's end is known: a result that depends on the filler was read from beyond the name.
using ReferenceAfterFiller = std::function<std::optional<std::string>(const Mismatch&, const std::string& filler)>;

enum class ReferenceReading
{
  text,          // c++filt 2.16 gives `reference`
  crashes,       // c++filt 2.16 crashes
  past_the_name, // c++filt 2.16 gives what the bytes after the name make of it
};

struct LegacyDifference
{
  const char* case_name;
  const char* rule;      // the sentence of the rules the demangler follows
  const char* style;     // of the example
  const char* example;
  const char* ours;      // the example as the rules read it
  ReferenceReading reading;
  const char* reference; // as c++filt 2.16 reads the example, for ReferenceReading::text
  bool (*explains)(const Mismatch& mismatch, const ReferenceAfterFiller& reference_after_filler);
};

extern const LegacyDifference kLegacyDifferences[];
extern const std::size_t kLegacyDifferenceCount;

// The first row that explains the mismatch, or null.
const LegacyDifference* explain_mismatch(const Mismatch& mismatch, const ReferenceAfterFiller& reference_after_filler);

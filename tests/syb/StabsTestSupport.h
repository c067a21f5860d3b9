#pragma once

#include "syb/stabs.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Parsed STABS records written out as compact text, so a test compares a whole tree in one line:
//   [name] [^ when top level] [(file,type)] [=] body
// with bodies such as r(base;low;high), *(pointee), x(s Bar), e(0 RED,1 GREEN), ref(aliased),
// #(class,return;parameters), s(size|bases|fields|member functions|first base class).
std::string DescribeStabsType(const syb::StabsType& type);
std::string DescribeStabsFields(const std::vector<syb::StabsStructOrUnionType::Field>& fields);
std::string DescribeStabsMemberFunctions(const std::vector<syb::StabsStructOrUnionType::MemberFunctionSet>& sets);

enum class StabsReader
{
  SYMBOL,
  TYPE,
  TYPE_WITH_SUFFIXES,
  FIELDS,
  MEMBER_FUNCTIONS,
};

// Short names for the readers, for the tables of cases.
constexpr StabsReader SYMBOL = StabsReader::SYMBOL;
constexpr StabsReader TYPE = StabsReader::TYPE;
constexpr StabsReader SUFFIXED = StabsReader::TYPE_WITH_SUFFIXES;
constexpr StabsReader FIELDS = StabsReader::FIELDS;
constexpr StabsReader FUNCTIONS = StabsReader::MEMBER_FUNCTIONS;

// What a reader made of a text: the description of the result (for a symbol, its descriptor
// character and name before the type: "T Foo 'Foo'^(-1,2)=s(...)") or the failure's message, and
// the text left after the cursor.
struct StabsParse
{
  bool ok = false;
  std::string text;
  std::string rest;
};
StabsParse ParseStabs(StabsReader reader, const char* input);

// One row of a table of the grammar's cases.
struct StabsCase
{
  StabsReader reader;
  const char* input;
  bool ok;
  const char* text; // the description, or the failure's message
  const char* rest = "";
};
// The tables of StabsTypeTest.cpp and StabsStructTest.cpp; the hostile tests read every prefix of
// their inputs.
extern const std::vector<StabsCase> kStabsSymbolAndTypeCases;
extern const std::vector<StabsCase> kStabsStructureCases;
// Checks each row: the reader's result, and what it left of the text.
void ExpectStabsCases(const std::vector<StabsCase>& cases);

// The STABS strings of each translation unit of the fixture corpus (stabs-corpus/*.txt), by file
// name.
std::map<std::string, std::vector<std::string>> ReadStabsCorpus();

// A copy of `text` in a heap block of exactly its length plus the NUL, so that AddressSanitizer
// sees a read past the end.
class ExactText
{
public:
  explicit ExactText(const std::string& text);
  const char* get() const { return m_text.get(); }

private:
  std::unique_ptr<char[]> m_text;
};

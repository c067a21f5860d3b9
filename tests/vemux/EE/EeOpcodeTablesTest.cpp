// The EE opcode tables: every record's name against GNU objdump's R5900 decoding of ~25 000
// instruction words that cover every slot of every table, the listed differences with their
// reasons, and the tables' own rules (costs, flags, unknown records).
#include "vemux/EE/EeOpcodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = EE_FIXTURES_DIR;

// objdump's names for special forms of an instruction: (ours, objdump).
const std::set<std::pair<std::string, std::string>> kAliases = {
  {"SLL", "nop"},     {"ADDU", "move"},   {"OR", "move"},      {"DADDU", "move"},   {"SUBU", "negu"},
  {"DSUBU", "dnegu"}, {"NOR", "not"},     {"ADDIU", "li"},     {"ORI", "li"},       {"BEQ", "b"},
  {"BEQ", "beqz"},    {"BNE", "bnez"},    {"BEQL", "beqzl"},   {"BNEL", "bnezl"},   {"BGEZ", "b"},
  {"BGEZAL", "bal"},  {"SLL", "ssnop"},   {"SLL", "ehb"},      {"SLL", "pause"},
  {"SUB", "neg"},     {"DSUB", "dneg"},
};

struct Difference
{
  const char* ours;
  // A pattern of objdump's mnemonics.
  const char* objdump;
  const char* reason;
};

// Every pair of names that still differs after the aliases, with the reason.
const Difference kDifferences[] = {
  {"COP2", "(v|bc2|c2|qmfc2|qmtc2|cfc2|ctc2).*",
   "COP2 is one record that hands the whole instruction to VU0; objdump names the VU0 macro "
   "instructions and the BC2 branches"},
  {"C_F", "c\\.f\\.s", "the EE's comparisons have the single format only; objdump adds it"},
  {"C_EQ", "c\\.eq\\.s", "the same"},
  {"C_LT", "c\\.lt\\.s", "the same"},
  {"C_LE", "c\\.le\\.s", "the same"},
  {"CVT_W", "(cvt|trunc)\\.w\\.s",
   "the EE's conversion to a word truncates; objdump writes it either way, with the source format"},
  {"CVT_S", "cvt\\.s\\.w", "the same"},
  {"COP1_Unknown", "(ceil|floor|round|trunc|cvt)\\.[wlsd]\\.[sd]",
   "objdump's R5900 table keeps the rounding conversions and the long and double formats of MIPS II "
   "and III, which the EE's FPU lacks"},
  {"COP0_Unknown", "cfc0|ctc0|wait", "objdump keeps the generic COP0 control transfers and WAIT; the EE has none"},
  {"MFC0", "mf(bpc|pc|ps|dab|dabm|dvb|dvbm|iab|iabm)",
   "objdump names the reads of the EE's breakpoint and performance-counter registers"},
  {"PMFHL", "pmfhl\\..*", "objdump adds the format in bits 6-10 to the name"},
  {"PMTHL", "pmthl\\..*", "the same"},
  {"Unknown", "jalx", "jalx belongs to the MIPS16 extension, which the EE lacks"},
};

// Ours as objdump writes it: lower case, '.' for '_'.
std::string Normalised(const char* name)
{
  std::string text = name;
  for (char& c : text)
    c = c == '_' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<uint32_t> ReadWords()
{
  std::ifstream in(kFixtures + "/opcode-words.bin", std::ios::binary);
  std::vector<uint32_t> words;
  uint32_t word;
  while (in.read(reinterpret_cast<char*>(&word), 4))
    words.push_back(word);
  return words;
}

// objdump's mnemonic of each word, by word index.
std::map<size_t, std::string> ReadObjdump()
{
  std::ifstream in(kFixtures + "/opcode-words.objdump");
  const std::regex line(R"(^\s*([0-9a-f]+):\t[0-9a-f]{8} \t(\S+))");
  std::map<size_t, std::string> names;
  std::string text;
  std::smatch match;
  while (std::getline(in, text))
  {
    if (std::regex_search(text, match, line))
      names[std::stoul(match[1].str(), nullptr, 16) / 4] = match[2].str();
  }
  return names;
}

bool IsUnknown(const std::string& name)
{
  return name.size() >= 7 && name.compare(name.size() - 7, 7, "Unknown") == 0;
}

// objdump writes a word it cannot decode as ".word", or for a coprocessor's opcode as "cN".
bool IsUndecoded(const std::string& name)
{
  static const std::regex coprocessor("c[0-3]");
  return name == ".word" || std::regex_match(name, coprocessor);
}

TEST(EeOpcodeTables, NamesAgreeWithObjdumpButForTheListedDifferences)
{
  const std::vector<uint32_t> words = ReadWords();
  const std::map<size_t, std::string> objdump = ReadObjdump();
  ASSERT_GT(words.size(), 20000u);
  ASSERT_EQ(objdump.size(), words.size());

  std::vector<std::regex> patterns;
  for (const Difference& d : kDifferences)
    patterns.emplace_back(d.objdump);
  std::set<size_t> seen;
  std::set<std::string> agreed;
  // Records that objdump did not decode because a field it wants zero was not: each must agree
  // with objdump on some other word, where those fields are zero.
  std::map<std::string, uint32_t> strict;
  std::map<std::pair<std::string, std::string>, uint32_t> unexplained;
  for (size_t i = 0; i < words.size(); ++i)
  {
    const std::string ours = eeLookupOpcode(words[i]).name;
    const std::string& theirs = objdump.at(i);
    if (Normalised(ours.c_str()) == theirs || kAliases.count({ours, theirs}) || (IsUnknown(ours) && IsUndecoded(theirs)))
    {
      agreed.insert(ours);
      continue;
    }
    bool listed = false;
    for (size_t d = 0; d < patterns.size() && !listed; ++d)
    {
      if (ours == kDifferences[d].ours && std::regex_match(theirs, patterns[d]))
      {
        seen.insert(d);
        listed = true;
      }
    }
    if (listed)
      agreed.insert(ours);
    else if (IsUndecoded(theirs) && !IsUnknown(ours))
      strict.emplace(ours, words[i]);
    else
      unexplained.emplace(std::make_pair(ours, theirs), words[i]);
  }
  for (const auto& [pair, word] : unexplained)
    ADD_FAILURE() << "0x" << std::hex << word << ": " << pair.first << " / objdump " << pair.second;
  for (const auto& [name, word] : strict)
    EXPECT_TRUE(agreed.count(name)) << "objdump never decodes " << name << ", e.g. 0x" << std::hex << word;
  // A listed difference that no word shows any more is stale.
  for (size_t d = 0; d < std::size(kDifferences); ++d)
    EXPECT_TRUE(seen.count(d)) << kDifferences[d].ours << " / " << kDifferences[d].objdump;
}

struct RecordCase
{
  uint32_t word;
  const char* name;
  uint32_t cycles;
  uint32_t flags;
};

constexpr RecordCase kRecords[] = {
  {0x08000000, "J", 9, 0x408},          {0x0C000000, "JAL", 9, 0x1408},      {0x00000008, "JR", 9, 0x428},
  {0x0000000C, "SYSCALL", 9, 0x418},    {0x42000018, "ERET", 7, 0x420},      {0x50000000, "BEQL", 11, 0x2411},
  {0x04130000, "BGEZALL", 11, 0x3416},  {0x41030000, "BC0TL", 11, 0x2442},   {0x45030000, "BC1TL", 11, 0x2432},
  {0x68000000, "LDL", 14, 0x84104},     {0xB8000000, "SWR", 14, 0x104203},   {0x7C000000, "SQ", 14, 0x4205},
  {0x0000001A, "DIV", 112, 0},          {0x00000018, "MULT", 16, 0},         {0x00000020, "ADD", 9, 0x20008},
  {0x0000002E, "DSUB", 9, 0x60018},     {0x0000000B, "MOVN", 9, 0x20022},    {0x00000034, "TEQ", 11, 0},
  {0x70000349, "PDIVW", 176, 0},        {0x70000000, "MADD", 16, 0},         {0x46000016, "RSQRT_S", 64, 0},
  {0x4C000000, "Unknown", 9, 0},        {0x70000005, "MMI_Unknown", 9, 0},   {0x42000003, "COP0_Unknown", 9, 0},
  {0x46000017, "COP1_Unknown", 9, 0},
};

TEST(EeOpcodeTables, RecordsCarryTheirCostsAndFlags)
{
  for (const RecordCase& c : kRecords)
  {
    SCOPED_TRACE(c.name);
    const EeOpcodeRecord& record = eeLookupOpcode(c.word);
    EXPECT_STREQ(record.name, c.name);
    EXPECT_EQ(record.cycles, c.cycles);
    EXPECT_EQ(record.flags, c.flags);
    EXPECT_NE(record.interpret, nullptr);
    EXPECT_EQ(record.subTable, nullptr);
  }
  // A selector has no cost, flags or body; eeCurrentOpcode decodes `code`.
  const EeOpcodeRecord& special = eeOpcodeMain(0x00000000);
  EXPECT_STREQ(special.name, "SPECIAL");
  EXPECT_EQ(special.cycles | special.flags, 0u);
  EXPECT_EQ(special.interpret, nullptr);
  EXPECT_EQ(&special.subTable(0x0000002E), &eeLookupOpcode(0x0000002E));
}

} // namespace

// The registers each usage record lists as read and written, for every R5900 instruction form,
// against the operands GNU objdump prints for the assembled word plus the registers the
// independent implicit-register list adds (scripts/fixtures/x86/make-ee-usage-forms.py makes the
// file). Every difference is named below with its reason. EE_USAGE_FORMS names another form file.
#include "EeAnalysisSupport.h"

#include "TestPaths.h"
#include "vemux/EE/EeOpcodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Form
{
  uint32_t word;
  std::string mnemonic, operands;
  std::set<std::string> reads, writes;
};

std::set<std::string> Names(const std::string& column)
{
  std::set<std::string> names;
  std::istringstream words(column);
  for (std::string name; words >> name;)
    if (name != "-")
      names.insert(name);
  return names;
}

std::vector<Form> ReadForms(const std::string& path)
{
  std::vector<Form> forms;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
  {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');)
      fields.push_back(field);
    if (fields.size() != 5)
    {
      ADD_FAILURE() << path << ": five fields expected in '" << line << "'";
      continue;
    }
    forms.push_back({static_cast<uint32_t>(std::stoul(fields[0], nullptr, 16)), fields[1], fields[2],
                     Names(fields[3]), Names(fields[4])});
  }
  return forms;
}

// The decoded forms the build made, or those of the form file EE_USAGE_FORMS names, made now into
// a scratch folder.
std::string FormsPath()
{
  const char* other = std::getenv("EE_USAGE_FORMS");
  if (!other || !*other)
    return EE_USAGE_FORMS_FILE;
  static std::string made;
  if (made.empty())
  {
    char folder[] = "/tmp/vemux-usage-forms-XXXXXX";
    if (!mkdtemp(folder))
      return {};
    made = std::string(folder) + "/forms.txt";
    const std::string command = "/usr/bin/python3 '" VEMUX_SOURCE_DIR "/scripts/fixtures/x86/make-ee-usage-forms.py' '" +
                                std::string(other) + "' '" + made + "'";
    if (std::system(command.c_str()) != 0)
      ADD_FAILURE() << "the generator failed on " << other;
  }
  return made;
}

// Registers the implicit-register list names that have no usage byte in a record.
struct Unrecorded
{
  const char* names; // pattern
  const char* reason;
};
const Unrecorded kUnrecorded[] = {
  {"SA", "the shift-amount register (MFSA, MTSA, MTSAB, MTSAH, QFSRV) lives in the register file only"},
  {"FCR\\d+|FCR31\\.[CF]", "the FPU control registers are read and written through the register file"},
  {"COP0\\..*|CPCOND0", "COP0 registers (TagLo and TagHi of CACHE among them) and its condition have no usage bytes"},
  {"VU0\\.(Q|R|STATUS|MAC|CLIP|RUN)|VU1\\.RUN|vi(1[6-9]|2\\d|3[01])",
   "VU0's Q (VWAITQ's and the divider's), R, flag and control registers have no usage bytes; only "
   "VI0-VI15 and the VF file do"},
};

// Forms whose usage rule lists other registers than the architecture's. A register is a name,
// $n for the form's n-th printed register operand, or vi.d for the VI register in the low four
// bits of the word's bits 6-10.
struct Difference
{
  const char* mnemonics; // pattern
  const char* unlistedReads;
  const char* unlistedWrites;
  const char* extraReads;
  const char* extraWrites;
  const char* reason;
};
const Difference kDifferences[] = {
  {"movz|movn", "$1", "", "", "", "the rule treats rd as written only, although it keeps its value when the condition fails"},
  {"teq|tne|tge|tgeu|tlt|tltu", "$2", "", "", "", "the rule of the register traps reads rs only"},
  {"bltzal|bgezal|bltzall|bgezall", "", "r31", "", "", "the REGIMM rule reads rs only; the link is not listed"},
  {"pref", "$1", "", "", "", "the rule of PREF touches no register"},
  {"lwc1", "", "$1", "$1", "", "the rule counts the loaded FPU register as read, as for SWC1"},
  {"madd|maddu|madd1|maddu1", "", "$1", "", "", "the multiply-add rules leave out rd, which gets LO as well"},
  {"phmadh|phmsbh", "", "", "HI LO", "", "the rule shares PMADDH's, which adds the old HI and LO"},
  {"sqrt\\.s", "$2", "", "f0", "",
   "GNU as places SQRT.S's source in bits 11-15 as other MIPS processors do (and leaves bits 16-20 "
   "zero); the R5900 reads it from bits 16-20, as the rule and the interpreter do"},
  {"v(add|sub|mul|madd|msub|max|mini)[xyzw]?|vopmsub|vabs|vftoi\\d+|vitof\\d+|vmove|vmr32|vlq[id]", "", "", "$1", "",
   "a destination mask keeps the other lanes, so the rules read the destination whatever the mask"},
  {"v(add|sub|mul)a[xyzwqi]?|vopmula", "", "", "VU0.ACC", "",
   "a destination mask keeps the accumulator's other lanes, so the rules read it whatever the mask"},
  {"vclipw", "$2", "", "", "", "the rule of the clip judgement reads fs only"},
  {"viadd|visub|viand|vior", "", "", "$1", "", "the VI rule reads the destination as well"},
  {"viaddi", "", "$1", "$1 vi.d", "vi.d",
   "VIADDI shares the VI rule, which takes the destination from bits 6-10, where VIADDI keeps its "
   "immediate; its real destination (bits 16-20) is counted as read"},
};

const std::regex kRegisterOperand(R"(\$(?:vf\d+|vi\d+|f\d+|ACC|Q|I|R|\d+))");

// The register names of a form's printed operands, in order ($vf1x is vf1, $5 is r5).
std::vector<std::string> OperandNames(const std::string& operands)
{
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(operands.begin(), operands.end(), kRegisterOperand);
       it != std::sregex_iterator(); ++it)
  {
    const std::string text = it->str().substr(1);
    names.push_back(std::isdigit(static_cast<unsigned char>(text[0])) ? "r" + text : text);
  }
  return names;
}

std::set<std::string> Resolve(const char* tokens, const Form& form)
{
  std::set<std::string> names;
  const std::vector<std::string> operands = OperandNames(form.operands);
  std::istringstream words(tokens);
  for (std::string token; words >> token;)
  {
    if (token[0] == '$')
      names.insert(operands.at(std::stoul(token.substr(1)) - 1));
    else if (token == "vi.d")
      names.insert("vi" + std::to_string((form.word >> 6) & 15));
    else
      names.insert(token);
  }
  return names;
}

// The record's name of a register the list names; none for registers without a usage byte. HI1
// and LO1 are the upper halves of the records' HI and LO.
std::optional<std::string> RecordName(const std::string& name, std::vector<int>* unrecordedUses)
{
  if (name == "HI1")
    return "HI";
  if (name == "LO1")
    return "LO";
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> out;
    for (const Unrecorded& u : kUnrecorded)
      out.emplace_back(u.names);
    return out;
  }();
  for (size_t i = 0; i < std::size(kUnrecorded); i++)
  {
    if (std::regex_match(name, patterns[i]))
    {
      (*unrecordedUses)[i]++;
      return std::nullopt;
    }
  }
  return name;
}

std::set<std::string> RecordNames(const std::set<std::string>& names, std::vector<int>* unrecordedUses)
{
  std::set<std::string> out;
  for (const std::string& name : names)
    if (std::optional<std::string> mapped = RecordName(name, unrecordedUses))
      out.insert(*mapped);
  return out;
}

void Adjust(std::set<std::string>* names, const std::set<std::string>& unlisted, const std::set<std::string>& extra)
{
  for (const std::string& name : unlisted)
    names->erase(name);
  names->insert(extra.begin(), extra.end());
}

} // namespace

TEST(EeUsageForms, RecordsListWhatObjdumpAndTheImplicitListName)
{
  const std::string path = FormsPath();
  const std::vector<Form> forms = ReadForms(path);
  if (std::getenv("EE_USAGE_FORMS"))
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  ASSERT_FALSE(forms.empty());
  std::vector<int> unrecordedUses(std::size(kUnrecorded));
  std::vector<int> differenceUses(std::size(kDifferences));
  std::vector<std::regex> patterns;
  for (const Difference& d : kDifferences)
    patterns.emplace_back(d.mnemonics);
  const std::regex destinationMask(R"(\.[xyzw]+$)");
  for (const Form& form : forms)
  {
    SCOPED_TRACE(testing::Message() << std::hex << form.word << " " << form.mnemonic << " " << form.operands);
    std::set<std::string> reads = RecordNames(form.reads, &unrecordedUses);
    std::set<std::string> writes = RecordNames(form.writes, &unrecordedUses);
    const std::string base = std::regex_replace(form.mnemonic, destinationMask, "");
    for (size_t i = 0; i < std::size(kDifferences); i++)
    {
      const Difference& d = kDifferences[i];
      if (!std::regex_match(base, patterns[i]))
        continue;
      differenceUses[i]++;
      Adjust(&reads, Resolve(d.unlistedReads, form), Resolve(d.extraReads, form));
      Adjust(&writes, Resolve(d.unlistedWrites, form), Resolve(d.extraWrites, form));
    }
    EeInstUsage before, own;
    recInstUsageClear(&before);
    recInstUsageClear(&own);
    recUsageStandard(form.word, &before, &own);
    EXPECT_EQ(ReadNames(own), reads);
    EXPECT_EQ(WrittenNames(own), writes);
  }
  // With the file the build makes, every named difference still stands, and every record of the
  // opcode tables but the unknown ones has a form.
  if (!std::getenv("EE_USAGE_FORMS"))
  {
    std::set<std::string> named, formed;
    for (const Slot& slot : Slots())
      named.insert(eeLookupOpcode(slot.value).name);
    for (const Form& form : forms)
      formed.insert(eeLookupOpcode(form.word).name);
    for (const std::string& name : named)
      EXPECT_TRUE(formed.count(name) || name.find("Unknown") != std::string::npos) << name << " has no form";
    for (size_t i = 0; i < std::size(kUnrecorded); i++)
      EXPECT_GT(unrecordedUses[i], 0) << "no form uses " << kUnrecorded[i].names;
    for (size_t i = 0; i < std::size(kDifferences); i++)
      EXPECT_GT(differenceUses[i], 0) << "no form differs as " << kDifferences[i].mnemonics;
  }
}

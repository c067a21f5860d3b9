#include "syb/legacy_demangler/LegacyNameGenerator.h"

#include <array>

// Every piece is appended in its own statement, so the random choices come in one fixed order.
namespace {

constexpr std::array kIdentifiers = {"foo", "bar", "Baz", "x", "List", "Node", "get_value", "a1", "Map", "T"};
constexpr std::array kOperatorCodes = {"pl", "mi", "as", "eq", "ne", "lt", "ml", "dv", "aa", "oo", "nt", "cl",
                                       "vc", "nw", "dl", "vn", "vd", "ls", "rs", "apl", "ami", "pp", "mm", "rf",
                                       "co", "er", "or", "ad", "cm", "md", "rm", "sz", "cn", "mx"};
constexpr std::array kFundamentals = {"i", "c", "s", "l", "x", "f", "d", "r", "b", "w", "v", "Uc", "Ui", "Sc",
                                      "Ul", "Jd", "UCi", "Ci", "Vi"};
constexpr std::array kGnatWords = {"pkg", "proc", "ada", "main", "t", "my_type", "q2", "x"};
constexpr std::array kGnatOperators = {"Oabs", "Oand", "Oeq", "One", "Oadd", "Osubtract", "Oconcat", "Oexpon",
                                       "Omod", "Olt"};
constexpr std::array kGnatTails = {"", "", "", "__2", "__12", ".3", "___elabb", "___elabs", "___size",
                                   "___alignment", "___assign", "SR", "SW", "SI", "SO", "DF", "DA", "TKB", "X",
                                   "Xnb", "P", "N", "_B12s", "_E3s", "E", "S", "SX", "DQ", "___other"};
constexpr std::array kArmTemplateAnchors = {"__pt__", "__pt__", "__tm__", "__ps__"};
constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789____$$..";

} // namespace

LegacyNameGenerator::LegacyNameGenerator(std::uint32_t seed)
  : m_rng(seed)
{
}

int LegacyNameGenerator::pick(int n)
{
  return static_cast<int>(m_rng() % static_cast<unsigned>(n));
}

bool LegacyNameGenerator::chance(int percent)
{
  return pick(100) < percent;
}

template <std::size_t N>
const char* LegacyNameGenerator::one_of(const std::array<const char*, N>& words)
{
  return words[static_cast<std::size_t>(pick(static_cast<int>(N)))];
}

std::string LegacyNameGenerator::identifier()
{
  return one_of(kIdentifiers);
}

std::string LegacyNameGenerator::counted(const std::string& text)
{
  return std::to_string(text.size()) + text;
}

std::string LegacyNameGenerator::class_name(int depth)
{
  if (depth < 3)
  {
    const int form = pick(10);
    if (form == 0)
      return gnu_template(depth + 1);
    if (form == 1)
      return qualified_name(depth + 1);
    if (form == 2 && !m_gnu_only)
      return counted(arm_template_class(depth + 1));
    if (form == 3 && !m_gnu_only)
      return hp_template_class(depth + 1);
  }
  return counted(identifier());
}

// An index among the remembered argument types; outside GNU v2 names, one past them now and then
// (and the ARM-like styles count from 1).
std::string LegacyNameGenerator::back_reference_index()
{
  const int index = pick(m_gnu_only ? m_remembered : m_remembered + 1);
  return std::to_string(index) + (index >= 10 ? "_" : "");
}

std::string LegacyNameGenerator::qualified_name(int depth)
{
  const int n = 2 + pick(2);
  std::string name = "Q" + std::to_string(n);
  for (int i = 0; i < n; i++)
  {
    if (depth < 3 && chance(15))
      name += gnu_template(depth + 1);
    else
      name += counted(identifier());
  }
  return name;
}

std::string LegacyNameGenerator::gnu_template(int depth)
{
  const int n = 1 + pick(3);
  std::string name = "t" + counted(identifier()) + std::to_string(n);
  for (int i = 0; i < n; i++)
  {
    // A number last would run into a count that follows the template; GNU v2 names leave that
    // ambiguous, so well-formed ones end with a type.
    if (m_gnu_only && i == n - 1)
      name += "Z" + type(depth + 1);
    else
      name += template_argument(depth);
  }
  return name;
}

std::string LegacyNameGenerator::template_argument(int depth)
{
  switch (pick(9))
  {
    case 0:
    {
      const std::string sign = chance(50) ? "m" : "";
      return "i" + sign + std::to_string(pick(300));
    }
    case 1:
      return "b" + std::to_string(pick(2));
    case 2:
      return "c" + std::to_string(33 + pick(90));
    case 3:
      return "Pi" + counted(identifier());
    case 4:
      if (chance(50))
        return "Pv0";
      return "Pv" + counted(identifier() + "__Fi");
    case 5:
      return "Ui" + std::to_string(pick(100));
    case 6:
      return depth < 3 ? "Z" + gnu_template(depth + 1) : "Zi";
    default:
      return "Z" + type(depth + 1);
  }
}

std::string LegacyNameGenerator::arm_template_class(int depth)
{
  std::string arguments = "_";
  const int n = pick(3);
  for (int i = 0; i < n; i++)
  {
    const int form = pick(4);
    // No "-" or "+" signs: c++filt would split the name there.
    if (form == 0)
      arguments += "XiL" + std::to_string(pick(50));
    else if (form == 1)
      arguments += "L" + std::to_string(pick(20));
    else
      arguments += depth < 3 ? type(depth + 1) : "i";
  }
  std::string name = identifier();
  name += one_of(kArmTemplateAnchors);
  return name + std::to_string(arguments.size()) + arguments;
}

std::string LegacyNameGenerator::hp_template_class(int depth)
{
  std::string name = counted(identifier()) + "X";
  const int n = 1 + pick(2);
  for (int i = 0; i < n; i++)
  {
    switch (pick(5))
    {
      case 0:
        name += "SN" + std::to_string(pick(9) + 1);
        break;
      case 1:
        name += "UP" + std::to_string(pick(99));
        break;
      case 2:
        name += "SM";
        break;
      case 3:
        name += "A" + counted(identifier());
        break;
      default:
        name += "T" + (depth < 3 ? type(depth + 1) : std::string("i"));
        break;
    }
  }
  return name + "_";
}

std::string LegacyNameGenerator::type(int depth)
{
  std::string type;
  const int modifier_count = chance(50) ? pick(3) : 0;
  for (int i = 0; i < modifier_count; i++)
    type += "PRCV"[pick(4)];
  const int form = depth < 3 ? pick(16) : 15;
  switch (form)
  {
    case 0:
      // Argument lists inside types remember nothing.
      type += "PF" + argument_list(depth + 1, false) + "_";
      return type + this->type(depth + 1);
    case 1:
      type += "PM" + class_name(depth + 1);
      type += chance(30) ? "CF" : "F";
      type += argument_list(depth + 1, false) + "_";
      return type + this->type(depth + 1);
    case 2:
      type += "A" + std::to_string(pick(20)) + "_";
      return type + this->type(depth + 1);
    case 3:
    case 4:
      return type + class_name(depth + 1);
    case 5:
      return type + gnu_template(depth + 1);
    case 6:
      if (m_remembered > 0)
        return type + "T" + back_reference_index();
      break;
    case 7:
      return type + (chance(50) ? "I10" : "I_20_");
    default:
      break;
  }
  return type + one_of(kFundamentals);
}

// Only the outermost argument list remembers its types for back references.
std::string LegacyNameGenerator::argument_list(int depth, bool outermost)
{
  if (chance(15))
    return "v";
  std::string list;
  const int n = 1 + pick(4);
  for (int i = 0; i < n; i++)
  {
    if (m_remembered > 0 && chance(20))
    {
      // Back references: "T" and an index, or "N", a repeat count and an index. Each type they
      // read is remembered again.
      const int repeats = chance(50) ? 1 : 1 + pick(3);
      list += repeats == 1 ? "T" : "N" + std::to_string(repeats);
      list += back_reference_index();
      if (outermost)
        m_remembered += repeats;
    }
    else if (i > 0 && i == n - 1 && chance(20))
    {
      // Repeats of the last type, not remembered; last, so that no count follows the digit.
      list += "n" + std::to_string(1 + pick(3));
    }
    else
    {
      list += type(depth);
      if (outermost)
        m_remembered++;
    }
  }
  if (chance(8))
    list += "e";
  return list;
}

std::string LegacyNameGenerator::gnu_function_name()
{
  switch (pick(8))
  {
    case 0:
      return std::string("__") + one_of(kOperatorCodes);
    case 1:
      return "__op" + type(2);
    case 2:
    {
      std::string name = chance(50) ? "op$" : "op.";
      name += chance(30) ? "assign_" : "";
      return name + "plus";
    }
    case 3:
    {
      std::string name = identifier() + "_";
      return name + identifier();
    }
    default:
      return identifier();
  }
}

std::string LegacyNameGenerator::gnu_function_or_method()
{
  m_remembered = 0;
  switch (pick(12))
  {
    case 0:
    {
      std::string name = gnu_function_name() + "__F";
      return name + argument_list(0, true);
    }
    case 1:
    {
      std::string name = "__" + class_name(0);
      m_remembered++;
      return name + argument_list(0, true);
    }
    case 2:
      return "_$_" + class_name(0);
    case 3:
    {
      // A function template: its argument, the arguments and the return type.
      std::string name = identifier() + "__H1Z";
      name += type(2) + "_";
      name += argument_list(1, true) + "_";
      return name + type(2);
    }
    default:
    {
      std::string name = gnu_function_name() + "__";
      if (chance(20))
        name += "C";
      else if (chance(10))
        name += "S";
      name += class_name(0);
      m_remembered++;
      if (chance(15))
        return name;
      return name + argument_list(0, true);
    }
  }
}

std::string LegacyNameGenerator::gnu_special_name()
{
  m_remembered = 0;
  const std::string marker = chance(70) ? "$" : ".";
  switch (pick(9))
  {
    case 0:
    {
      std::string name = "_vt" + marker + class_name(0);
      if (chance(30))
        name += marker + counted(identifier());
      return name;
    }
    case 1:
      return "__vt_" + class_name(0);
    case 2:
    {
      std::string name = "_" + class_name(0) + marker;
      return name + identifier();
    }
    case 3:
    {
      std::string name = "__thunk_" + std::to_string(pick(64)) + "_";
      return name + gnu_function_or_method();
    }
    case 4:
    {
      std::string name = chance(50) ? "__ti" : "__tf";
      return name + (chance(80) ? class_name(0) : type(0));
    }
    case 5:
    {
      std::string name = "_GLOBAL_" + marker + (chance(50) ? "I" : "D") + marker;
      return name + (chance(50) ? identifier() : gnu_function_or_method());
    }
    case 6:
      return "_GLOBAL_" + marker + "N" + marker + identifier();
    case 7:
      return "_imp__" + gnu_function_or_method();
    default:
    {
      std::string name = "_" + counted("_GLOBAL_" + marker + "N" + marker + identifier()) + marker;
      return name + identifier();
    }
  }
}

std::string LegacyNameGenerator::arm_name()
{
  m_remembered = 0;
  switch (pick(10))
  {
    case 0:
    {
      std::string name = "__ct__" + class_name(0) + "F";
      return name + argument_list(0, false);
    }
    case 1:
      return "__dt__" + class_name(0) + "Fv";
    case 2:
    {
      if (chance(10))
        return "__vtbl__9" + identifier(); // a count past the end
      std::string name = "__vtbl__" + counted(identifier());
      if (chance(50))
        name += "__" + counted(identifier());
      return name;
    }
    case 3:
    {
      std::string name = "__" + std::to_string(pick(12));
      return name + identifier(); // a local variable
    }
    case 4:
    {
      std::string name = chance(50) ? "__sti__" : "__std__";
      return name + identifier() + "_c";
    }
    case 5:
      return arm_template_class(0);
    case 6:
    {
      std::string name = identifier() + "__XT";
      name += type(2) + "_F";
      return name + argument_list(0, false);
    }
    default:
    {
      std::string name = identifier() + "__" + class_name(0);
      name += chance(20) ? "CF" : "F";
      return name + argument_list(0, false);
    }
  }
}

std::string LegacyNameGenerator::cxx_name()
{
  switch (pick(4))
  {
    case 0:
      return gnu_special_name();
    case 1:
      return arm_name();
    default:
      return gnu_function_or_method();
  }
}

std::string LegacyNameGenerator::gnu_v2_name()
{
  m_gnu_only = true;
  std::string name = gnu_function_or_method();
  m_gnu_only = false;
  return name;
}

std::string LegacyNameGenerator::gnat_name()
{
  std::string name = chance(10) ? "_ada_" : "";
  const int parts = 1 + pick(3);
  for (int i = 0; i < parts; i++)
  {
    if (i > 0)
      name += chance(10) ? "TK__" : "__";
    if (i > 0 && chance(15))
      name += one_of(kGnatOperators);
    else
      name += one_of(kGnatWords);
  }
  return name + one_of(kGnatTails);
}

std::string LegacyNameGenerator::mutate(const std::string& name)
{
  std::string mutated = name;
  const int edits = 1 + pick(3);
  for (int i = 0; i < edits && !mutated.empty(); i++)
  {
    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(mutated.size())));
    const char byte = kNameBytes[pick(sizeof(kNameBytes) - 1)];
    switch (pick(4))
    {
      case 0:
        mutated[at] = byte;
        break;
      case 1:
        mutated.insert(at, 1, byte);
        break;
      case 2:
        mutated.erase(at, 1);
        break;
      default:
        mutated.resize(at + 1);
        break;
    }
  }
  // c++filt skips a leading "." or "$" before demangling: keep names that both read alike.
  if (mutated.empty() || mutated[0] == '.' || mutated[0] == '$')
    mutated.insert(0, "x");
  return mutated;
}

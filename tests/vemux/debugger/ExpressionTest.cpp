// Expressions compiled and run against a loaded EE machine: number forms, operators and their
// errors, references, symbols and memory reads through the debug interface, hand-made postfix
// lists, deep nesting, and seeded hostile text.
#include "RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "syb/symbol_database.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R5900DebugInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;
constexpr uint64_t kAllOnes = ~0ull;

class ExpressionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // lw a1, 8(a0) at the entry, for the target, load and store references.
    EEProgram program = EEProgramFromWords(kCode, {0x8C850008, 0x00000000, 0x12345678, 0x9ABCDEF0});
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    eeCpuRegs.gpr[4] = u128::From64(0x10);
    eeCpuRegs.gpr[29] = u128::From64(kCode);
    eeCpuRegs.gpr[31] = u128::From64(0x1234);
    eeCpuRegs.pc = kCode;
    const syb::SymbolHandle source = *database.find_or_add_source("test");
    ASSERT_TRUE(database.function_list.add_symbol("main", 0x00100040, source, nullptr).success());
    ASSERT_TRUE(database.global_variable_list.add_symbol("counter", 0x00100080, source, nullptr).success());
    ASSERT_TRUE(database.label_list.add_symbol("loop_top", 0x001000C0, source, nullptr).success());
  }

  bool Evaluate(const char* text, uint64_t& value, std::string& error)
  {
    MipsExpressionFunctions functions(&g_ee_debug_interface, &database, true);
    return ParseAndEvaluateExpression(text, functions, value, error);
  }

  EEProgramMachine machine;
  syb::SymbolDatabase database;
};

struct Case
{
  const char* text;
  bool ok;
  uint64_t value;
  const char* error;
};

const Case kCases[] = {
  // number forms: hexadecimal unless marked
  {"10", true, 0x10, ""},
  {"10h", true, 0x10, ""},
  {"0x10", true, 0x10, ""},
  {"0o10", true, 8, ""},
  {"10o", true, 8, ""},
  {"abc", true, 0xABC, ""},
  {"$10", false, 0, "Invalid operator at \"$10\"."},
  {"12g", false, 0, "Invalid number \"12g\"."},
  {"xyz", false, 0, "Invalid symbol \"xyz\"."},
  // signs and precedence
  {"1-2", true, kAllOnes, ""},
  {"-1", true, kAllOnes, ""},
  {"+5", true, 5, ""},
  {"2+3*4", true, 14, ""},
  {"10-4-2", true, 0xA, ""},
  {"1<<4>>2", true, 4, ""},
  {"~0", true, kAllOnes, ""},
  {"!0 + !7", true, 1, ""},
  // prefix operators in a row group to the right
  {"!!7", true, 1, ""},
  {"- -5", true, 5, ""},
  {"--5", true, 5, ""},
  {"~-1", true, 0, ""},
  {"-~0", true, 1, ""},
  {"!0 && !!7", true, 1, ""},
  {"3 + -~2", true, 6, ""},
  {"-2*3 + ~~4", true, 0xFFFFFFFFFFFFFFFE, ""},
  {"!", false, 0, "Not enough arguments."},
  {"3 > 2 && 2 >= 2 || 0", true, 1, ""},
  {"5 & 3 | 8 ^ 1", true, 9, ""},
  {"(1+2)*3", true, 9, ""},
  // brackets and the conditional
  {"(1", false, 0, "Parenthesis not closed."},
  {"1)", false, 0, "Closing parenthesis without opening one."},
  {"1]", false, 0, "Closing bracket without opening one."},
  {"1?2:3", true, 2, ""},
  {"0?2:3", true, 3, ""},
  {"1?2", false, 0, ""},
  {"5/0", false, 0, "Division by zero."},
  {"5%0", false, 0, "Modulo by zero."},
  {"7/2 + 7%2", true, 4, ""},
  {"1 2", false, 0, "Invalid expression (Too many constants?)"},
  {"", false, 0, "Invalid expression (Too many constants?)"},
  {"*", false, 0, "Not enough arguments."},
  // memory reads
  {"[0x100008]", true, 0x12345678, ""},
  {"[0x100008,2]", true, 0x5678, ""},
  {"[0x100008,8]", true, 0x9ABCDEF012345678, ""},
  {"[0x100009,1]", true, 0x56, ""},
  {"[0x100009,2]", false, 0, "Invalid memory access (unaligned)."},
  {"[0x100008,3]", false, 0, "Invalid memory access size 3."},
  {"[sp+8] != 0", true, 1, ""},
  // references
  {"pc", true, kCode, ""},
  {"PC", true, kCode, ""},
  {"r31", true, 0x1234, ""},
  {"R31", true, 0x1234, ""},
  {"ra", true, 0x1234, ""},
  {"r4 == 0x10", true, 1, ""},
  {"a0 == 0x10", true, 1, ""},
  {"target", true, 0x18, ""},
  {"load", true, 0x18, ""},
  {"store", true, 0, ""},
  // symbols: a function, a global, any other kind
  {"main", true, 0x00100040, ""},
  {"counter + 4", true, 0x00100084, ""},
  {"loop_top", true, 0x001000C0, ""},
  // float mode: operands are the values converted numerically
  {"1.5 == 1.5", true, 1, ""},
  {"1.0 + 0", true, 1065353216, ""},
  // negative and out-of-range float results truncate as the host does
  {"0 - 1.5", true, 0xFFFFFFFFC0400000, ""},
  {"0xFFFFFFFFFFFFFFFF * 1.0", true, 0x8000000000000000, ""},
};

TEST_F(ExpressionTest, TextsEvaluateOrFailWithTheirMessage)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.text);
    uint64_t value = 0;
    std::string error;
    ASSERT_EQ(Evaluate(c.text, value, error), c.ok) << error;
    if (c.ok)
    {
      EXPECT_EQ(value, c.value);
    }
    else
    {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(ExpressionTest, FloatRegistersSwitchToFloatMode)
{
  const float two = 2.0f;
  std::memcpy(&eeFpuRegs.fpr[2], &two, sizeof(two));
  uint64_t value = 0;
  std::string error;
  ASSERT_TRUE(Evaluate("f2", value, error)) << error;
  EXPECT_EQ(value, 0x40000000u);
  // The bit pattern as a number, halved in single precision.
  ASSERT_TRUE(Evaluate("f2 / 2", value, error)) << error;
  EXPECT_EQ(value, 0x20000000u);
}

TEST(ExpressionNumbers, IntegerReaderFollowsPrefixesSuffixesAndBase)
{
  struct NumberCase
  {
    const char* text;
    int base;
    bool ok;
    uint64_t value;
  };
  const NumberCase cases[] = {
    {"$10", 16, true, 16}, {"0x1F", 10, true, 31}, {"0o17", 16, true, 15}, {"101b", 10, true, 5},
    {"101b", 16, true, 0x101B}, {"b", 10, true, 0}, {"10", 10, true, 10}, {"10", 2, true, 2}, {"19", 8, false, 0},
    {"10", 7, false, 0}, {"", 10, true, 0}, {"FFFFFFFFFFFFFFFFF", 16, true, kAllOnes}};
  for (const NumberCase& c : cases)
  {
    SCOPED_TRACE(c.text);
    uint64_t value = 0;
    ASSERT_EQ(ParseExpressionInteger(c.text, c.base, 0, value), c.ok);
    if (c.ok)
    {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(ExpressionTest, HandMadeListsEndingAtAnOperatorThatNeedsTheNextFail)
{
  using T = ExpressionTokenType;
  MipsExpressionFunctions functions(&g_ee_debug_interface, &database, false);
  const std::vector<ExpressionToken> sized = {{T::Number, kCode}, {T::Number, 4}, {T::Operator, 4}};
  const std::vector<ExpressionToken> conditional = {
    {T::Number, 1}, {T::Number, 2}, {T::Number, 3}, {T::Operator, 28}};
  const std::vector<ExpressionToken> badRow = {{T::Number, 1}, {T::Operator, 9999}};
  uint64_t value = 0;
  std::string error;
  EXPECT_FALSE(RunPostfixExpression(sized, functions, value, error));
  EXPECT_EQ(error, "Invalid memsize operator.");
  EXPECT_FALSE(RunPostfixExpression(conditional, functions, value, error));
  EXPECT_EQ(error, "Invalid tertiary operator.");
  EXPECT_FALSE(RunPostfixExpression(badRow, functions, value, error));
}

TEST_F(ExpressionTest, DeepNestingEvaluatesWithoutRecursion)
{
  constexpr size_t kDepth = 100000;
  const std::string text = std::string(kDepth, '(') + "1" + std::string(kDepth, ')');
  uint64_t value = 0;
  std::string error;
  ASSERT_TRUE(Evaluate(text.c_str(), value, error)) << error;
  EXPECT_EQ(value, 1u);
  const std::string memory = std::string(kDepth, '[') + "0x100008" + std::string(kDepth, ']');
  EXPECT_FALSE(Evaluate(memory.c_str(), value, error));
}

TEST_F(ExpressionTest, HostileTextAndTokensGiveAResultOrAnError)
{
  static const char* const kSoup[] = {"(", ")", "[", "]", ",", "+", "-", "~", "!", "*", "/", "%", "<<", ">>", ">=",
    ">", "<=", "<", "==", "!=", "&", "^", "|", "&&", "||", "?", ":", "r4", "pc", "f2", "main", "1.5", "0x100008",
    "8", "2", "0", "$", "#", " ", "zz", "10b", "1..2"};
  std::mt19937 random(114);
  MipsExpressionFunctions functions(&g_ee_debug_interface, &database, true);
  for (int round = 0; round < 4000; round++)
  {
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; i++)
    {
      if (round % 2 == 0)
        text += kSoup[random() % std::size(kSoup)];
      else
        text += static_cast<char>(1 + random() % 255);
    }
    std::vector<ExpressionToken> tokens;
    uint64_t value = 0;
    std::string error;
    if (CompileExpression(text.c_str(), functions, tokens, error))
      RunPostfixExpression(tokens, functions, value, error);

    std::vector<ExpressionToken> soup;
    for (int i = 0; i < length; i++)
      soup.push_back({static_cast<ExpressionTokenType>(random() % 5), random() % 40});
    RunPostfixExpression(soup, functions, value, error);
  }
}

} // namespace

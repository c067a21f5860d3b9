// Small arithmetic expressions over the machine: compiled once into a postfix list of tokens and
// run over a stack of 64-bit values. Register names, symbols and memory come from an
// IExpressionFunctions object; a float mode switches the arithmetic to single precision.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ExpressionTokenType : uint64_t
{
  Number = 0,
  // The value holds the single-precision bit pattern in its low 32 bits.
  Float = 1,
  Reference = 2,
  // The value is a row of the operator table.
  Operator = 3,
};

struct ExpressionToken
{
  ExpressionTokenType type = ExpressionTokenType::Number;
  uint64_t value = 0;
};

// Rows of the operator table that the compiler and the runner treat specially.
namespace ExpressionRow {
inline constexpr uint64_t OpenParenthesis = 0;
inline constexpr uint64_t CloseParenthesis = 1;
inline constexpr uint64_t OpenBracket = 2;
inline constexpr uint64_t CloseBracket = 3;
inline constexpr uint64_t MemorySize = 4;
inline constexpr uint64_t Question = 27;
inline constexpr uint64_t Colon = 28;
inline constexpr uint64_t MemoryRead = 30;
inline constexpr uint64_t Count = 31;
} // namespace ExpressionRow

struct ExpressionOperatorInfo
{
  char text[5];
  uint8_t priority;
  uint8_t length;
  uint8_t arguments;
  bool unarySign;
};

extern const ExpressionOperatorInfo expressionOperators[ExpressionRow::Count];

class IExpressionFunctions
{
public:
  virtual ~IExpressionFunctions() = default;
  virtual bool parseReference(const char* name, uint64_t& reference) = 0;
  virtual bool parseSymbol(char* name, uint64_t& value) = 0;
  virtual uint64_t getReferenceValue(uint64_t reference) = 0;
  // 0 integer, 2 float.
  virtual int getReferenceType(uint64_t reference) = 0;
  virtual bool getMemoryValue(uint32_t address, int size, uint64_t& value, std::string& error) = 0;
};

// The number reader: "$" and "0x" prefixes, "b"/"h"/"o" suffixes, else the base (2, 8, 10, 16).
// Length 0 reads up to the terminating zero.
bool ParseExpressionInteger(const char* text, int base, int length, uint64_t& value);
bool CompileExpression(const char* text, IExpressionFunctions& functions, std::vector<ExpressionToken>& out,
  std::string& error);
bool RunPostfixExpression(const std::vector<ExpressionToken>& tokens, IExpressionFunctions& functions,
  uint64_t& result, std::string& error);
bool ParseAndEvaluateExpression(const char* text, IExpressionFunctions& functions, uint64_t& result,
  std::string& error);

// Stores the translated message, formatted with the arguments, in the error string.
void SetExpressionError(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

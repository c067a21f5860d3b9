#include "vemux/debugger/ExpressionParser.h"

#include "vemux/Host/Host.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const ExpressionOperatorInfo expressionOperators[ExpressionRow::Count] = {
  {"(", 25, 1, 0, false},
  {")", 25, 1, 0, false},
  {"[", 4, 1, 0, false},
  {"]", 4, 1, 0, false},
  {",", 5, 1, 2, false},
  {"+", 22, 1, 1, true},
  {"-", 22, 1, 1, true},
  {"~", 22, 1, 1, false},
  {"!", 22, 1, 1, false},
  {"*", 21, 1, 2, false},
  {"/", 21, 1, 2, false},
  {"%", 21, 1, 2, false},
  {"+", 20, 1, 2, false},
  {"-", 20, 1, 2, false},
  {"<<", 19, 2, 2, false},
  {">>", 19, 2, 2, false},
  {">=", 18, 2, 2, false},
  {">", 18, 1, 2, false},
  {"<=", 18, 2, 2, false},
  {"<", 18, 1, 2, false},
  {"==", 17, 2, 2, false},
  {"!=", 17, 2, 2, false},
  {"&", 16, 1, 2, false},
  {"^", 15, 1, 2, false},
  {"|", 14, 1, 2, false},
  {"&&", 13, 2, 2, false},
  {"||", 12, 2, 2, false},
  {"?", 10, 1, 0, false},
  {":", 11, 1, 3, false},
  {"", 0, 0, 0, false},
  {"[]", 0, 0, 1, false},
};

namespace {

constexpr size_t kMaxTokenLength = 255;
// Rows 0-28 are the ones the tokenizer may match.
constexpr uint64_t kMatchableRows = 29;

enum class LastKind
{
  None,
  Value,
  Operator,
};

bool DigitValue(char c, int base, uint64_t& digit)
{
  if (c >= '0' && c <= '9')
    digit = static_cast<uint64_t>(c - '0');
  else if (c >= 'a' && c <= 'f')
    digit = static_cast<uint64_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    digit = static_cast<uint64_t>(c - 'A' + 10);
  else
    return false;
  return digit < static_cast<uint64_t>(base);
}

bool ParseDigits(const char* text, size_t length, int base, uint64_t& value)
{
  uint64_t result = 0;
  for (size_t i = 0; i < length; i++)
  {
    uint64_t digit = 0;
    if (!DigitValue(text[i], base, digit))
      return false;
    result = result * static_cast<uint64_t>(base) + digit;
  }
  value = result;
  return true;
}

bool IsTokenCharacter(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '.' ||
         c == '@' || c == '_';
}

// A float literal: digits with exactly one point.
bool IsFloatLiteral(const std::string& token)
{
  int points = 0;
  for (char c : token)
  {
    if (c == '.')
      points++;
    else if (c < '0' || c > '9')
      return false;
  }
  return points == 1;
}

uint64_t FloatBits(float value)
{
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Truncation toward zero into 64 bits: negative values through signed 64 bits (-1.5 gives all
// ones, as the integer minus does), values up to 2^64 as unsigned; NaN and anything neither form
// holds give the host's indefinite value.
uint64_t TruncateToInteger(double value)
{
  if (!(value >= -9223372036854775808.0 && value < 18446744073709551616.0))
    return 0x8000000000000000ull;
  if (value < 9223372036854775808.0)
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  return static_cast<uint64_t>(value);
}

// Finds the longest matching row; of equally long matches the lower row wins.
bool MatchOperator(const char* text, bool skipUnary, uint64_t& row)
{
  size_t best = 0;
  for (uint64_t r = 0; r < kMatchableRows; r++)
  {
    const ExpressionOperatorInfo& info = expressionOperators[r];
    if (skipUnary && info.unarySign)
      continue;
    if (info.length > best && std::strncmp(text, info.text, info.length) == 0)
    {
      best = info.length;
      row = r;
    }
  }
  return best != 0;
}

void Emit(std::vector<ExpressionToken>& out, uint64_t row)
{
  out.push_back({ExpressionTokenType::Operator, row});
}

} // namespace

void SetExpressionError(std::string& error, const char* format, ...)
{
  const char* translated = Host::LookupTranslationAsCString("ExpressionParser", format);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, translated, copy);
  va_end(copy);
  if (length < 0)
  {
    error = translated;
  }
  else
  {
    error.assign(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(error.data(), error.size(), translated, args);
    error.resize(static_cast<size_t>(length));
  }
  va_end(args);
}

bool ParseExpressionInteger(const char* text, int base, int length, uint64_t& value)
{
  size_t size = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (size >= 1 && text[0] == '$')
    return ParseDigits(text + 1, size - 1, 16, value);
  if (size >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseDigits(text + 2, size - 2, 16, value);
  if (size >= 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
    return ParseDigits(text + 2, size - 2, 8, value);
  if (size >= 1)
  {
    const char last = text[size - 1];
    if ((last == 'b' || last == 'B') && base != 16)
      return ParseDigits(text, size - 1, 2, value);
    if (last == 'h' || last == 'H')
      return ParseDigits(text, size - 1, 16, value);
    if (last == 'o' || last == 'O')
      return ParseDigits(text, size - 1, 8, value);
  }
  if (base != 2 && base != 8 && base != 10 && base != 16)
    return false;
  return ParseDigits(text, size, base, value);
}

bool CompileExpression(const char* text, IExpressionFunctions& functions, std::vector<ExpressionToken>& out,
  std::string& error)
{
  out.clear();
  std::vector<uint64_t> stack;
  LastKind last = LastKind::None;
  uint64_t lastRow = 0;
  size_t position = 0;
  std::string token;

  while (text[position] != '\0')
  {
    const char c = text[position];
    if (c == ' ' || c == '\t')
    {
      position++;
      continue;
    }

    const bool startsNumber = c >= '0' && c <= '9';
    const bool startsName = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@';
    if (startsNumber || startsName)
    {
      token.clear();
      while (IsTokenCharacter(text[position]))
      {
        if (token.size() == kMaxTokenLength)
        {
          SetExpressionError(error, "Token too long.");
          return false;
        }
        token.push_back(text[position++]);
      }

      uint64_t value = 0;
      if (startsNumber)
      {
        if (IsFloatLiteral(token))
        {
          out.push_back({ExpressionTokenType::Float, FloatBits(static_cast<float>(std::atof(token.c_str())))});
        }
        else if (ParseExpressionInteger(token.c_str(), 16, 0, value))
        {
          out.push_back({ExpressionTokenType::Number, value});
        }
        else
        {
          SetExpressionError(error, "Invalid number \"%s\".", token.c_str());
          return false;
        }
      }
      else if (functions.parseReference(token.c_str(), value))
      {
        out.push_back({ExpressionTokenType::Reference, value});
      }
      else if (functions.parseSymbol(token.data(), value) || ParseExpressionInteger(token.c_str(), 16, 0, value))
      {
        out.push_back({ExpressionTokenType::Number, value});
      }
      else
      {
        SetExpressionError(error, "Invalid symbol \"%s\".", token.c_str());
        return false;
      }
      last = LastKind::Value;
      continue;
    }

    const bool afterValue =
      last == LastKind::Value || (last == LastKind::Operator && lastRow == ExpressionRow::CloseParenthesis);
    uint64_t row = 0;
    if (!MatchOperator(text + position, afterValue, row))
    {
      SetExpressionError(error, "Invalid operator at \"%s\".", text + position);
      return false;
    }
    position += expressionOperators[row].length;

    if (row == ExpressionRow::OpenParenthesis || row == ExpressionRow::OpenBracket)
    {
      stack.push_back(row);
      last = LastKind::Operator;
      lastRow = row;
    }
    else if (row == ExpressionRow::CloseParenthesis)
    {
      for (;;)
      {
        if (stack.empty())
        {
          SetExpressionError(error, "Closing parenthesis without opening one.");
          return false;
        }
        const uint64_t top = stack.back();
        stack.pop_back();
        if (top == ExpressionRow::OpenParenthesis)
          break;
        Emit(out, top);
      }
      last = LastKind::Operator;
      lastRow = row;
    }
    else if (row == ExpressionRow::CloseBracket)
    {
      for (;;)
      {
        if (stack.empty())
        {
          SetExpressionError(error, "Closing bracket without opening one.");
          return false;
        }
        const uint64_t top = stack.back();
        stack.pop_back();
        if (top == ExpressionRow::OpenBracket)
          break;
        Emit(out, top);
      }
      Emit(out, ExpressionRow::MemoryRead);
      last = LastKind::Value;
    }
    else
    {
      // A prefix operator's operand is still to come, so it takes nothing from the stack and
      // prefixes group to the right (!!7, - -5); the others group to the left.
      const bool prefix = expressionOperators[row].arguments == 1;
      while (!prefix && !stack.empty())
      {
        const uint64_t top = stack.back();
        if (top == ExpressionRow::OpenParenthesis || top == ExpressionRow::OpenBracket ||
            expressionOperators[top].priority < expressionOperators[row].priority)
          break;
        stack.pop_back();
        Emit(out, top);
      }
      stack.push_back(row);
      last = LastKind::Operator;
      lastRow = row;
    }
  }

  while (!stack.empty())
  {
    const uint64_t top = stack.back();
    stack.pop_back();
    if (top == ExpressionRow::OpenParenthesis)
    {
      SetExpressionError(error, "Parenthesis not closed.");
      return false;
    }
    Emit(out, top);
  }
  return true;
}

bool RunPostfixExpression(const std::vector<ExpressionToken>& tokens, IExpressionFunctions& functions,
  uint64_t& result, std::string& error)
{
  std::vector<uint64_t> values;
  bool useFloat = false;

  for (size_t index = 0; index < tokens.size(); index++)
  {
    const ExpressionToken& token = tokens[index];
    switch (token.type)
    {
      case ExpressionTokenType::Number:
        values.push_back(token.value);
        continue;
      case ExpressionTokenType::Float:
        values.push_back(token.value);
        useFloat = true;
        continue;
      case ExpressionTokenType::Reference:
        if (!useFloat && functions.getReferenceType(token.value) == 2)
          useFloat = true;
        values.push_back(functions.getReferenceValue(token.value));
        continue;
      case ExpressionTokenType::Operator:
        break;
      default:
        SetExpressionError(error, "Invalid expression (Too many constants?)");
        return false;
    }

    const uint64_t row = token.value;
    if (row >= ExpressionRow::Count)
    {
      SetExpressionError(error, "Invalid expression (Too many constants?)");
      return false;
    }
    const unsigned arguments = expressionOperators[row].arguments;
    if (values.size() < arguments)
    {
      SetExpressionError(error, "Not enough arguments.");
      return false;
    }
    uint64_t a0 = 0, a1 = 0, a2 = 0;
    if (arguments >= 1)
    {
      a0 = values.back();
      values.pop_back();
    }
    if (arguments >= 2)
    {
      a1 = values.back();
      values.pop_back();
    }
    if (arguments >= 3)
    {
      a2 = values.back();
      values.pop_back();
    }
    const float f0 = static_cast<float>(a0);
    const float f1 = static_cast<float>(a1);
    const bool nextIs = index + 1 < tokens.size() && tokens[index + 1].type == ExpressionTokenType::Operator;

    switch (row)
    {
      case ExpressionRow::MemorySize:
      {
        if (!nextIs || tokens[index + 1].value != ExpressionRow::MemoryRead)
        {
          SetExpressionError(error, "Invalid memsize operator.");
          return false;
        }
        uint64_t value = 0;
        if (!functions.getMemoryValue(static_cast<uint32_t>(a1), static_cast<int>(a0), value, error))
          return false;
        values.push_back(value);
        index++;
        break;
      }
      case ExpressionRow::MemoryRead:
      {
        uint64_t value = 0;
        if (!functions.getMemoryValue(static_cast<uint32_t>(a0), 4, value, error))
          return false;
        values.push_back(value);
        break;
      }
      case 5:
        values.push_back(a0);
        break;
      case 6:
        values.push_back(useFloat ? TruncateToInteger(-static_cast<double>(f0)) : 0 - a0);
        break;
      case 7:
        values.push_back(~a0);
        break;
      case 8:
        values.push_back(a0 == 0 ? 1 : 0);
        break;
      case 9:
        values.push_back(useFloat ? TruncateToInteger(f1 * f0) : a1 * a0);
        break;
      case 10:
        if (a0 == 0)
        {
          SetExpressionError(error, "Division by zero.");
          return false;
        }
        values.push_back(useFloat ? TruncateToInteger(f1 / f0) : a1 / a0);
        break;
      case 11:
        if (a0 == 0)
        {
          SetExpressionError(error, "Modulo by zero.");
          return false;
        }
        values.push_back(a1 % a0);
        break;
      case 12:
        values.push_back(useFloat ? TruncateToInteger(f1 + f0) : a1 + a0);
        break;
      case 13:
        values.push_back(useFloat ? TruncateToInteger(f1 - f0) : a1 - a0);
        break;
      case 14:
        values.push_back(a1 << (a0 & 63));
        break;
      case 15:
        values.push_back(a1 >> (a0 & 63));
        break;
      case 16:
        values.push_back(useFloat ? f1 >= f0 : a1 >= a0);
        break;
      case 17:
        values.push_back(useFloat ? f1 > f0 : a1 > a0);
        break;
      case 18:
        values.push_back(useFloat ? f1 <= f0 : a1 <= a0);
        break;
      case 19:
        values.push_back(useFloat ? f1 < f0 : a1 < a0);
        break;
      case 20:
        values.push_back(useFloat ? f1 == f0 : a1 == a0);
        break;
      case 21:
        values.push_back(useFloat ? f1 != f0 : a1 != a0);
        break;
      case 22:
        values.push_back(a1 & a0);
        break;
      case 23:
        values.push_back(a1 ^ a0);
        break;
      case 24:
        values.push_back(a1 | a0);
        break;
      case 25:
        values.push_back(a1 != 0 && a0 != 0);
        break;
      case 26:
        values.push_back(a1 != 0 || a0 != 0);
        break;
      case ExpressionRow::Colon:
        if (!nextIs || tokens[index + 1].value != ExpressionRow::Question)
        {
          SetExpressionError(error, "Invalid tertiary operator.");
          return false;
        }
        values.push_back(a2 != 0 ? a1 : a0);
        index++;
        break;
      case ExpressionRow::Question:
        // A condition without its ':' branch.
        return false;
      default:
        break;
    }
  }

  if (values.size() != 1)
  {
    SetExpressionError(error, "Invalid expression (Too many constants?)");
    return false;
  }
  result = values[0];
  return true;
}

bool ParseAndEvaluateExpression(const char* text, IExpressionFunctions& functions, uint64_t& result,
  std::string& error)
{
  std::vector<ExpressionToken> tokens;
  if (!CompileExpression(text, functions, tokens, error))
    return false;
  return RunPostfixExpression(tokens, functions, result, error);
}

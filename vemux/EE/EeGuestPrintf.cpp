#include "vemux/EE/EeGuestPrintf.h"

#include "vemux/EE/EeGuestBytes.h"
#include "vemux/EE/VtlbAccess.h"

#include <algorithm>

namespace {

// The format string is read a byte at a time: it ends at a zero byte or a page without memory.
class GuestFormat
{
public:
  explicit GuestFormat(uint32_t address) : m_address(address) {}

  // The byte at the current position, 0 at the end.
  char Peek()
  {
    if (!m_ended)
    {
      bool valid = false;
      m_current = static_cast<char>(vtlbPeek8(m_address, &valid));
      m_ended = !valid || m_current == 0;
    }
    return m_ended ? 0 : m_current;
  }
  void Next()
  {
    m_address++;
    m_ended = false;
  }

private:
  uint32_t m_address;
  char m_current = 0;
  bool m_ended = false;
};

struct Directive
{
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
  int length = 0; // -2 hh, -1 h, 0 none, 1 l
  char conversion = 0;
};

class Output
{
public:
  bool Full() const { return m_text.size() >= kGuestPrintLimit; }
  void Append(std::string_view text)
  {
    m_text.append(text.substr(0, std::min(text.size(), kGuestPrintLimit - m_text.size())));
  }
  void Pad(size_t count, char fill)
  {
    m_text.append(std::min(count, kGuestPrintLimit - m_text.size()), fill);
  }
  std::string Take() { return std::move(m_text); }

private:
  std::string m_text;
};

// The body padded to the width: on the right with '-', else on the left with spaces.
void AppendPadded(Output& out, const Directive& directive, std::string_view body)
{
  const size_t padding = directive.width > 0 && static_cast<size_t>(directive.width) > body.size() ? directive.width - body.size() : 0;
  if (!directive.left)
    out.Pad(padding, ' ');
  out.Append(body);
  if (directive.left)
    out.Pad(padding, ' ');
}

std::string Digits(uint32_t value, uint32_t base, bool upper)
{
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do
  {
    digits.insert(digits.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

void AppendInteger(Output& out, const Directive& directive, uint32_t raw)
{
  const char c = directive.conversion;
  const bool is_signed = c == 'd' || c == 'i';
  uint32_t value = raw;
  if (directive.length == -2)
    value = is_signed ? static_cast<uint32_t>(static_cast<int8_t>(raw)) : static_cast<uint8_t>(raw);
  else if (directive.length == -1)
    value = is_signed ? static_cast<uint32_t>(static_cast<int16_t>(raw)) : static_cast<uint16_t>(raw);

  std::string sign;
  uint32_t magnitude = value;
  if (is_signed)
  {
    const int32_t s = static_cast<int32_t>(value);
    if (s < 0)
    {
      sign = "-";
      magnitude = 0u - value;
    }
    else if (directive.plus)
      sign = "+";
    else if (directive.space)
      sign = " ";
  }

  const uint32_t base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
  std::string digits = Digits(magnitude, base, c == 'X');
  if (directive.precision == 0 && magnitude == 0)
    digits.clear();
  if (directive.precision > 0 && digits.size() < static_cast<size_t>(directive.precision))
    digits.insert(0, directive.precision - digits.size(), '0');
  if (c == 'o' && directive.alternate && (digits.empty() || digits[0] != '0'))
    digits.insert(0, "0");
  std::string prefix = sign;
  if ((c == 'x' || c == 'X') && directive.alternate && magnitude != 0)
    prefix += c == 'x' ? "0x" : "0X";
  if (c == 'p')
    prefix += "0x";

  // Zeros go between the prefix and the digits, unless a precision or '-' is given.
  if (directive.zero && !directive.left && directive.precision < 0 && directive.width > 0)
  {
    const size_t used = prefix.size() + digits.size();
    if (static_cast<size_t>(directive.width) > used)
      digits.insert(0, directive.width - used, '0');
  }
  AppendPadded(out, directive, prefix + digits);
}

void AppendString(Output& out, const Directive& directive, uint32_t address)
{
  if (address == 0)
  {
    AppendPadded(out, directive, directive.precision < 0 || directive.precision >= 6 ? "(null)" : "");
    return;
  }
  // What no output can hold is never read.
  const size_t limit = directive.precision >= 0 ? static_cast<size_t>(directive.precision) : kGuestPrintLimit;
  AppendPadded(out, directive, eePeekString(address, std::min(limit, kGuestPrintLimit)));
}

// The number at the position; stops growing past what any width can mean.
int ReadNumber(GuestFormat& format, std::string& spec_text)
{
  int value = 0;
  while (format.Peek() >= '0' && format.Peek() <= '9')
  {
    value = std::min(value * 10 + (format.Peek() - '0'), 100000);
    spec_text.push_back(format.Peek());
    format.Next();
  }
  return value;
}

} // namespace

std::string eeFormatGuestText(uint32_t format_address, const uint32_t (&values)[kGuestPrintValues])
{
  GuestFormat format(format_address);
  Output out;
  int next_value = 0;
  while (!out.Full() && format.Peek() != 0)
  {
    const char c = format.Peek();
    format.Next();
    if (c != '%')
    {
      out.Append(std::string_view(&c, 1));
      continue;
    }

    // Parse the whole directive before deciding what it prints.
    std::string spec_text = "%";
    Directive directive;
    int stars = 0;
    for (;; format.Next())
    {
      const char flag = format.Peek();
      if (flag == '-')
        directive.left = true;
      else if (flag == '+')
        directive.plus = true;
      else if (flag == ' ')
        directive.space = true;
      else if (flag == '#')
        directive.alternate = true;
      else if (flag == '0')
        directive.zero = true;
      else
        break;
      spec_text.push_back(flag);
    }
    bool width_star = false, precision_star = false;
    if (format.Peek() == '*')
    {
      width_star = true;
      stars++;
      spec_text.push_back('*');
      format.Next();
    }
    else
    {
      directive.width = ReadNumber(format, spec_text);
    }
    if (format.Peek() == '.')
    {
      spec_text.push_back('.');
      format.Next();
      if (format.Peek() == '*')
      {
        precision_star = true;
        stars++;
        spec_text.push_back('*');
        format.Next();
      }
      else
      {
        directive.precision = ReadNumber(format, spec_text);
      }
    }
    if (format.Peek() == 'h')
    {
      spec_text.push_back('h');
      format.Next();
      directive.length = -1;
      if (format.Peek() == 'h')
      {
        spec_text.push_back('h');
        format.Next();
        directive.length = -2;
      }
    }
    else if (format.Peek() == 'l')
    {
      spec_text.push_back('l');
      format.Next();
      directive.length = 1;
    }
    directive.conversion = format.Peek();
    if (directive.conversion == 0)
    {
      out.Append(spec_text);
      break;
    }
    spec_text.push_back(directive.conversion);
    format.Next();

    if (directive.conversion == '%' && spec_text == "%%")
    {
      out.Append("%");
      continue;
    }
    // "ll" and every other modifier end up here as an unknown conversion.
    const bool known = std::string_view("diouxXcsp").find(directive.conversion) != std::string_view::npos;
    if (!known || next_value + stars + 1 > kGuestPrintValues)
    {
      // The guest passes a pointer for %n: it is skipped, so that the values after it line up.
      if (directive.conversion == 'n')
        next_value = std::min(next_value + stars + 1, kGuestPrintValues);
      out.Append(spec_text);
      continue;
    }
    if (width_star)
    {
      const int32_t width = static_cast<int32_t>(values[next_value++]);
      directive.left = directive.left || width < 0;
      directive.width = width < 0 ? std::min(-static_cast<int64_t>(width), int64_t{100000}) : std::min(width, 100000);
    }
    if (precision_star)
    {
      const int32_t precision = static_cast<int32_t>(values[next_value++]);
      directive.precision = precision < 0 ? -1 : std::min(precision, 100000);
    }
    const uint32_t value = values[next_value++];
    switch (directive.conversion)
    {
      case 'c':
      {
        const char byte = static_cast<char>(value);
        AppendPadded(out, directive, std::string_view(&byte, 1));
        break;
      }
      case 's': AppendString(out, directive, value); break;
      case 'p':
        if (value == 0)
        {
          AppendPadded(out, directive, "(nil)");
          break;
        }
        [[fallthrough]];
      default: AppendInteger(out, directive, value); break;
    }
  }
  return out.Take();
}

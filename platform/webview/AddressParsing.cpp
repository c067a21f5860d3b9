#include "platform/webview/AddressParsing.h"

#include "platform/win32/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace webview_internal {
namespace {

char lower(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
  std::string out(text);
  for (char& c : out)
    c = lower(c);
  return out;
}

// The escape sets of the URL rules: every control, blank and non-ASCII byte, and per part a few
// more.
enum class Part { Path, Query, Fragment };

bool escaped(unsigned char c, Part part)
{
  if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>')
    return true;
  switch (part) {
  case Part::Path:
    return c == '`' || c == '{' || c == '}';
  case Part::Query:
    return c == '\'';
  case Part::Fragment:
    return c == '`';
  }
  return false;
}

std::string escape(std::string_view text, Part part)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (escaped(byte, part)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool isSingleDot(std::string_view segment)
{
  return segment == "." || lowered(segment) == "%2e";
}

bool isDoubleDot(std::string_view segment)
{
  const std::string s = lowered(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

std::string parsedPath(std::string_view path)
{
  std::vector<std::string> segments;
  std::size_t start = path.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = path.substr(start, last ? std::string_view::npos : slash - start);
    if (isDoubleDot(segment)) {
      if (!segments.empty())
        segments.pop_back();
      if (last)
        segments.emplace_back();
    } else if (isSingleDot(segment)) {
      if (last)
        segments.emplace_back();
    } else {
      segments.push_back(escape(segment, Part::Path));
    }
    if (last)
      break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments)
    out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

std::wstring parsedAddress(std::wstring_view address)
{
  std::string text;
  for (const char c : win32_internal::narrow(address))
    if (c != '\t' && c != '\n' && c != '\r')
      text += c;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.pop_back();
  const std::size_t colon = text.find(':');
  const auto schemeByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), schemeByte))
    return std::wstring(address);
  const std::string scheme = lowered(std::string_view(text).substr(0, colon));
  if (scheme != "file" && scheme != "http" && scheme != "https")
    return std::wstring(address);

  std::string rest = text.substr(colon + 1);
  std::string fragment;
  std::string query;
  bool hasFragment = false;
  bool hasQuery = false;
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
    fragment = rest.substr(hash + 1);
    rest.resize(hash);
    hasFragment = true;
  }
  if (const std::size_t question = rest.find('?'); question != std::string::npos) {
    query = rest.substr(question + 1);
    rest.resize(question);
    hasQuery = true;
  }
  for (char& c : rest)
    if (c == '\\')
      c = '/';
  std::string host;
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    host = lowered(std::string_view(rest).substr(2, slash == std::string::npos ? std::string::npos : slash - 2));
    rest.erase(0, slash == std::string::npos ? rest.size() : slash);
  }
  if (scheme == "file" && host == "localhost")
    host.clear();
  std::string out = scheme + "://" + host + parsedPath(rest);
  if (hasQuery)
    out += "?" + escape(query, Part::Query);
  if (hasFragment)
    out += "#" + escape(fragment, Part::Fragment);
  return win32_internal::widen(out);
}

}  // namespace webview_internal

#include "launcher/PageAddress.h"

#include "launcher/Launcher.h"

#include "common/HexDigit.h"

#include <optional>
#include <vector>

namespace launcher {
namespace {

bool isUnreserved(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

char lower(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The path from its segments (raw bytes), each byte outside the unreserved set escaped in upper
// case; "/" joins the segments and leads.
std::string encodePath(const std::vector<std::string>& segments)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string path;
  for (const std::string& segment : segments) {
    path += '/';
    for (const char c : segment) {
      const auto byte = static_cast<unsigned char>(c);
      if (isUnreserved(byte)) {
        path += c;
      } else {
        path += '%';
        path += kHex[byte >> 4];
        path += kHex[byte & 15];
      }
    }
  }
  return path;
}

// The segments of a path between its "/" separators, after the leading one.
std::vector<std::string> splitSegments(std::string_view path)
{
  std::vector<std::string> segments;
  std::size_t start = path.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos)
      return segments;
    start = slash + 1;
  }
}

std::string percentDecoded(std::string_view text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The path of a file address in the encoding of fileUrl, its dot segments resolved; nothing for
// an address of another scheme or host, or one with a query.
std::optional<std::string> normalFilePath(std::wstring_view address)
{
  // As the engine does: tabs and line breaks anywhere are dropped, controls and blanks around.
  std::string text;
  for (const char c : toUtf8(address))
    if (c != '\t' && c != '\n' && c != '\r')
      text += c;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.pop_back();
  if (text.size() < 5 || lower(text[0]) != 'f' || lower(text[1]) != 'i' || lower(text[2]) != 'l' ||
      lower(text[3]) != 'e' || text[4] != ':')
    return std::nullopt;
  std::string rest = text.substr(5);
  const std::size_t end = rest.find_first_of("?#");
  if (end != std::string::npos && rest[end] == '?')
    return std::nullopt;
  rest.resize(std::min(end, rest.size()));
  for (char& c : rest)
    if (c == '\\')
      c = '/';
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    for (char& c : host)
      c = lower(c);
    if (!host.empty() && host != "localhost")
      return std::nullopt;
    rest.erase(0, slash == std::string::npos ? rest.size() : slash);
  }
  // Dot segments resolve after decoding, so "%2e" is "." as it is to the engine.
  std::vector<std::string> segments;
  const std::vector<std::string> raw = splitSegments(rest);
  bool trailing = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string segment = percentDecoded(raw[i]);
    const bool last = i + 1 == raw.size();
    trailing = false;
    if (segment == "..") {
      if (!segments.empty())
        segments.pop_back();
      trailing = last;
    } else if (segment == ".") {
      trailing = last;
    } else {
      segments.push_back(segment);
    }
  }
  if (trailing)
    segments.emplace_back();
  return encodePath(segments);
}

}  // namespace

std::wstring fileUrl(const std::filesystem::path& path)
{
  std::error_code ec;
  const std::filesystem::path normal = std::filesystem::absolute(path, ec).lexically_normal();
  const std::vector<std::string> segments = splitSegments(pathToUtf8(normal));
  return fromUtf8("file://" + encodePath(segments));
}

bool isPageAddress(std::wstring_view address, std::wstring_view pageUrl)
{
  const std::optional<std::string> page = normalFilePath(pageUrl);
  const std::optional<std::string> candidate = normalFilePath(address);
  return page && candidate && *page == *candidate;
}

}  // namespace launcher

#include "launcher/DiscCheck.h"

#include "launcher/DiscImage.h"

namespace launcher {
namespace {

constexpr std::uint32_t kSystemCnfHeadBytes = 4096;

std::string upperCase(std::string_view text)
{
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The boot file of a BOOT2 line: after the first backslash (or, without one, the first "=")
// up to the next ";", carriage return or line feed. Nothing is trimmed.
std::string bootSerial(const std::string& text)
{
  if (text.size() < 5)
    return {};
  const std::size_t boot = text.find("BOOT2");
  if (boot == std::string::npos)
    return {};
  std::size_t separator = text.find('\\', boot);
  if (separator == std::string::npos)
    separator = text.find('=', boot);
  const std::size_t end = text.find_first_of(";\r\n", separator == std::string::npos ? boot : separator);
  if (separator == std::string::npos || end == std::string::npos || end <= separator)
    return {};
  return text.substr(separator + 1, end - separator - 1);
}

}  // namespace

DiscCheck checkDiscImage(const std::filesystem::path& imagePath, std::string_view expectedSerial)
{
  DiscCheck check;
  DiscImage image;
  std::vector<DiscEntry> entries;
  if (!image.open(imagePath, &check.message) || !image.listFiles(&entries, &check.message))
    return check;
  for (const DiscEntry& entry : entries) {
    if (upperCase(entry.path) != "SYSTEM.CNF")
      continue;
    std::string serial = bootSerial(upperCase(readFileHead(image, entry, kSystemCnfHeadBytes)));
    if (!serial.empty())
      check.serial = std::move(serial);
  }
  const std::string expected = upperCase(expectedSerial);
  if (check.serial.empty()) {
    check.message = "This disc image has no PlayStation 2 boot file (SYSTEM.CNF).";
  } else if (check.serial != expected) {
    check.message = "This is a different game (" + check.serial + "). This launcher needs Talvoro (USA), " +
                    std::string(expectedSerial) + ".";
  } else {
    check.ok = true;
    check.message = "Talvoro (USA), " + check.serial + ". Ready to set up.";
  }
  return check;
}

}  // namespace launcher

#include "vemux/VM/CdvdIdentity.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/VM/Files/ElfImage.h"

#include <fmt/format.h>

#include <cctype>

namespace {

constexpr LogLevel kInfo = 3;
constexpr LogLevel kDetail = 4;
// "????_???.??*" and "????-???.??*", spelled out so that no trigraph forms.
constexpr char kSerialPattern[] = {'?', '?', '?', '?', '_', '?', '?', '?', '.', '?', '?', '*', '\0'};
constexpr char kDashedSerialPattern[] = {'?', '?', '?', '?', '-', '?', '?', '?', '.', '?', '?', '*', '\0'};

bool StartsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

bool IsDiscPath(std::string_view path)
{
  return StartsWith(path, "cdrom:") || StartsWith(path, "cdrom0:");
}

} // namespace

std::string cdvdSerialFromElfPath(std::string_view elf_path)
{
  std::string_view name = elf_path;
  size_t cut = name.rfind('\\');
  if (cut == std::string_view::npos)
    cut = name.rfind(':');
  if (cut != std::string_view::npos)
    name = name.substr(cut + 1);
  if (const size_t semicolon = name.rfind(';'); semicolon != std::string_view::npos)
    name = name.substr(0, semicolon);
  const std::string candidate(name);
  if (!TextUtil::MatchesWildcard(candidate.c_str(), kSerialPattern, true) &&
      !TextUtil::MatchesWildcard(candidate.c_str(), kDashedSerialPattern, true))
    return {};
  std::string serial;
  for (const char c : candidate)
  {
    if (c == '.')
      continue;
    serial.push_back(c == '_' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return serial;
}

void cdvdIdentifyDisc(std::string* serial, std::string* elf_path, std::string* version, uint32_t* crc,
                      uint8_t* disc_kind)
{
  std::string path;
  std::string ver;
  uint8_t kind = 0;
  Error error;
  ISOReader iso;
  std::vector<uint8_t> data;
  if (iso.Open(&error) && iso.ReadFile("SYSTEM.CNF", data, &error))
  {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::vector<std::string_view> lines = TextUtil::SplitTrimmed(text, '\n', true);
    for (size_t i = 0; i < lines.size(); ++i)
    {
      std::string_view key;
      std::string_view value;
      if (!TextUtil::SplitAssignment(lines[i], &key, &value))
        continue;
      if (value.empty() && i + 1 == lines.size())
      {
        Logger::WriteText(kInfo, kLogWarningColor, "(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:");
        Logger::FormatAndWrite(kInfo, kLogWarningColor, "  {}", lines[i]);
        continue;
      }
      if (key == "VER")
      {
        Logger::FormatAndWrite(kDetail, 4, "(SYSTEM.CNF) Software version = {}", value);
        ver = value;
      }
      else if (key == "BOOT")
      {
        Logger::FormatAndWrite(kDetail, 14, "(SYSTEM.CNF) Detected PSX/PSone Disc = {}", value);
        path = value;
        kind = 1;
      }
      else if (key == "BOOT2")
      {
        Logger::FormatAndWrite(kDetail, 14, "(SYSTEM.CNF) Detected PS2 Disc = {}", value);
        path = value;
        kind = 2;
      }
      else if (key == "VMODE")
      {
        Logger::FormatAndWrite(kDetail, 4, "(SYSTEM.CNF) Disc region type = {}", value);
      }
    }
  }

  if (kind == 0)
  {
    if (error.description.empty())
      error.AssignText("Disc image is *not* a PlayStation or PS2 game");
    Logger::FormatAndWrite(kInfo, kLogErrorColor, "Failed to get ELF name: {}", error.description);
    if (crc)
      *crc = 0;
    if (serial)
      serial->clear();
  }
  else
  {
    if (crc)
    {
      ElfImage image;
      Error load_error;
      if (cdvdLoadElfFromIso(image, iso, path, kind == 1, &load_error))
      {
        *crc = image.ComputeCRC();
      }
      else
      {
        *crc = 0;
        Logger::FormatAndWrite(kInfo, kLogErrorColor, "Failed to load ELF info for {}: {}", path,
                               load_error.description);
      }
    }
    if (serial)
      *serial = cdvdSerialFromElfPath(path);
  }
  if (elf_path)
    *elf_path = std::move(path);
  if (version)
    *version = std::move(ver);
  if (disc_kind)
    *disc_kind = kind;
}

bool cdvdLoadElfFromIso(ElfImage& elf, ISOReader& iso, std::string_view path, bool is_psx, Error* error)
{
  if (!IsDiscPath(path))
    return false;
  size_t start = path.size() > 5 && path[5] == '0' ? 7 : 6;
  while (start < path.size() && (path[start] == '\\' || path[start] == '/'))
    ++start;
  std::string_view name = path.substr(start);
  name = name.substr(0, name.find(';'));
  Logger::FormatAndWrite(kDetail, 0, "cdvdLoadElf(): '{}' -> '{}' in ISO.", path, name);
  if (name.empty())
  {
    Error::ReportText(error, "ISO filename is empty.");
    return false;
  }
  return elf.LoadFromIso(std::string(name), iso, is_psx, error);
}

bool cdvdLoadElf(ElfImage& elf, std::string_view path, bool is_psx, Error* error)
{
  if (iopHleIsHostPath(path))
  {
    // By the rules of the guest's own host: files, which keep a path inside the boot folder.
    std::string resolved = iopHleResolveHostPath(iopHleStripDevice(path), false);
    if (resolved.empty())
    {
      Error::ReportText(error, fmt::format("Failed to read ELF from '{}'", path));
      return false;
    }
    return elf.LoadFromFile(std::move(resolved), is_psx, error);
  }
  if (IsDiscPath(path))
  {
    ISOReader iso;
    if (!iso.Open(error))
      return false;
    return cdvdLoadElfFromIso(elf, iso, path, is_psx, error);
  }
  Logger::FormatAndWrite(kInfo, kLogErrorColor, "cdvdLoadElf(): Unknown device in ELF path '{}'", path);
  return false;
}

uint32_t cdvdElfCrc(const std::string& path)
{
  ElfImage image;
  if (!image.LoadFromFile(path, false, nullptr))
    return 0;
  return image.ComputeCRC();
}

// Prints, as JSON on standard output, what the machine's file readers recognise in a file:
//   --bios F                BIOS image: recognised, version, description, region, zone, ext info
//   --elf F [--psx]         executable: size, CRC, entry point, text range and the lines the "ELF"
//                           trace channel writes of its headers
//   --iso F --path P [--psx] the same for the file P on the ISO 9660 image F
//   --gamedb F              every title record a game database file gives, by serial
//   --pnach F               every group and command a patch file gives
//   --state F               a save-state archive: its entries in order with size and method, the
//                           version entry, and the preview's size as the slot lists read it
// The tests compare its output with independent readers; it can be run by hand.
#include "JsonWriter.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/MemorySettingsInterface.h"
#include "common/TraceChannels.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/Files/GameDatabaseLoader.h"
#include "vemux/VM/Files/Patch.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

int Usage()
{
  std::fputs("usage: FileInfo --bios F | --elf F [--psx] | --iso F --path P [--psx] | --gamedb F | --pnach F | "
             "--state F\n",
             stderr);
  return 2;
}

void BiosImageFile(JsonWriter& json, const char* path)
{
  const FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "rb", nullptr);
  uint32_t version = 0, region = 0;
  std::string description, zone, ext_info;
  const bool recognised = file && IsBiosImageFile(file.get(), &version, &description, &region, &zone, &ext_info);
  json.BeginObject();
  json.Key("recognised");
  json.Bool(recognised);
  if (recognised)
  {
    json.Key("version");
    json.Number(version);
    json.Key("description");
    json.String(description);
    json.Key("region");
    json.Number(region);
    json.Key("zone");
    json.String(zone);
    json.Key("ext_info");
    json.String(ext_info);
  }
  json.EndObject();
}

// Sends the log's lines to a scratch file while it lives, for the trace channel's lines.
class LogLines
{
public:
  LogLines()
  {
    char path[] = "/tmp/vemux-fileinfo-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
      close(fd);
    m_path = path;
    Logger::EnableTimestamps(false);
    Logger::SetFileSink(3, m_path);
  }
  ~LogLines()
  {
    Logger::SetFileSink(0, {});
    unlink(m_path.c_str());
  }

  std::vector<std::string> Lines() const
  {
    std::ifstream in(m_path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

private:
  std::string m_path;
};

bool OpenDisc(const char* path, ISOReader& iso, Error* error)
{
  static MemorySettingsInterface settings;
  Host::Internal::SetBaseSettingsLayer(&settings);
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, path);
  return cdvdOpenSource(error) && iso.Open(error);
}

int Executable(JsonWriter& json, const char* path, const char* disc, bool psx)
{
  ISOReader iso;
  Error error;
  if (disc && !OpenDisc(disc, iso, &error))
  {
    std::fprintf(stderr, "%s: %s\n", disc, error.description.c_str());
    return 1;
  }
  g_ConsoleChannels.elf.enabled = true;
  LogLines log;
  ElfImage elf;
  const bool loaded = disc ? elf.LoadFromIso(path, iso, psx, &error) : elf.LoadFromFile(path, psx, &error);
  json.BeginObject();
  json.Key("loaded");
  json.Bool(loaded);
  if (!loaded)
  {
    json.Key("error");
    json.String(error.description);
    json.EndObject();
    return 0;
  }
  elf.DumpHeaders();
  json.Key("size");
  json.Number(static_cast<int64_t>(elf.GetData().size()));
  json.Key("crc");
  json.Number(elf.ComputeCRC());
  json.Key("entry");
  json.Number(elf.GetEntryPoint());
  const auto [start, size] = elf.GetTextRange();
  json.Key("text");
  json.BeginArray();
  json.Number(start);
  json.Number(size);
  json.EndArray();
  json.Key("dump");
  json.BeginArray();
  for (const std::string& line : log.Lines())
    json.String(line);
  json.EndArray();
  json.EndObject();
  return 0;
}

void DynamicPatches(JsonWriter& json, const std::vector<Patch::DynamicPatch>& patches)
{
  json.BeginArray();
  for (const Patch::DynamicPatch& patch : patches)
  {
    json.BeginObject();
    for (const auto& [name, entries] : {std::pair{"pattern", &patch.pattern}, std::pair{"replacement", &patch.replacement}})
    {
      json.Key(name);
      json.BeginArray();
      for (const Patch::DynamicPatchEntry& entry : *entries)
      {
        json.BeginArray();
        json.Number(entry.offset);
        json.Number(entry.value);
        json.EndArray();
      }
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

void GameDatabaseFile(JsonWriter& json, const char* path)
{
  using namespace GameDatabase;
  Internal::TitleMap titles;
  Internal::LoadDatabaseFile(path, &titles);
  const std::map<std::string, const TitleEntry*> sorted = [&titles] {
    std::map<std::string, const TitleEntry*> by_serial;
    for (const auto& [serial, entry] : titles)
      by_serial.emplace(serial, &entry);
    return by_serial;
  }();

  json.BeginObject();
  for (const auto& [serial, entry] : sorted)
  {
    json.Key(serial);
    json.BeginObject();
    for (const auto& [key, text] : {std::pair{"name", &entry->name}, std::pair{"name_sort", &entry->name_sort},
                                    std::pair{"name_en", &entry->name_en}, std::pair{"region", &entry->region}})
    {
      json.Key(key);
      json.String(*text);
    }
    json.Key("compat");
    json.Number(static_cast<int32_t>(entry->compat));
    for (const auto& [key, mode] :
         {std::pair{"ee_round", entry->ee_round_mode}, std::pair{"ee_div_round", entry->ee_div_round_mode},
          std::pair{"vu0_round", entry->vu0_round_mode}, std::pair{"vu1_round", entry->vu1_round_mode}})
    {
      json.Key(key);
      json.Number(static_cast<int32_t>(mode));
    }
    for (const auto& [key, mode] : {std::pair{"ee_clamp", entry->ee_clamp_mode},
                                    std::pair{"vu0_clamp", entry->vu0_clamp_mode},
                                    std::pair{"vu1_clamp", entry->vu1_clamp_mode}})
    {
      json.Key(key);
      json.Number(static_cast<int32_t>(mode));
    }
    json.Key("game_fixes");
    json.BeginArray();
    for (const int32_t fix : entry->game_fixes)
      json.Number(fix);
    json.EndArray();
    json.Key("speed_hacks");
    json.BeginArray();
    for (const auto& [id, value] : entry->speed_hacks)
    {
      json.BeginArray();
      json.Number(static_cast<int32_t>(id));
      json.Number(value);
      json.EndArray();
    }
    json.EndArray();
    json.Key("gs_hw_fixes");
    json.BeginArray();
    for (const auto& [id, value] : entry->gs_hw_fixes)
    {
      json.BeginArray();
      json.Number(static_cast<int32_t>(id));
      json.Number(value);
      json.EndArray();
    }
    json.EndArray();
    json.Key("memcard_filters");
    json.BeginArray();
    for (const std::string& filter : entry->memcard_filters)
      json.String(filter);
    json.EndArray();
    json.Key("patches");
    json.BeginObject();
    for (const auto& [crc, text] : std::map<uint32_t, std::string>(entry->patches.begin(), entry->patches.end()))
    {
      json.Key(fmt::format("{:08X}", crc));
      json.String(text);
    }
    json.EndObject();
    json.Key("dyna_patches");
    DynamicPatches(json, entry->dynamic_patches);
    json.EndObject();
  }
  json.EndObject();
}

int PatchFile(JsonWriter& json, const char* path)
{
  const std::optional<std::string> text = FileSystem::LoadFileText(path);
  if (!text)
  {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 1;
  }
  std::vector<Patch::PatchGroup> groups;
  Patch::LoadPatchesFromString(groups, *text);
  json.BeginObject();
  json.Key("groups");
  json.BeginArray();
  for (const Patch::PatchGroup& group : groups)
  {
    json.BeginObject();
    json.Key("name");
    json.String(group.name);
    json.Key("aspect_ratio");
    if (group.override_aspect_ratio)
      json.Float(*group.override_aspect_ratio);
    else
      json.Null();
    json.Key("interlace_mode");
    if (group.override_interlace_mode)
      json.Number(static_cast<int>(*group.override_interlace_mode));
    else
      json.Null();
    json.Key("commands");
    json.BeginArray();
    for (const Patch::PatchCommand& command : group.commands)
    {
      json.BeginObject();
      json.Key("place");
      json.String(Patch::kPatchPlaceNames[static_cast<int>(command.place)]);
      json.Key("cpu");
      json.String(Patch::kPatchCpuNames[static_cast<int>(command.cpu)]);
      json.Key("type");
      json.String(Patch::kPatchDataTypeNames[static_cast<int>(command.type)]);
      json.Key("address");
      json.Number(command.address);
      json.Key("data");
      json.String(fmt::format("{:X}", command.data));
      if (command.bytes)
      {
        json.Key("bytes");
        std::string hex;
        for (uint64_t i = 0; i < command.data; i++)
          hex += fmt::format("{:02X}", command.bytes[i]);
        json.String(hex);
      }
      json.EndObject();
    }
    json.EndArray();
    json.Key("dynamic_patches");
    DynamicPatches(json, group.dynamic_patches);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return 0;
}

} // namespace

namespace {

int StateArchive(JsonWriter& json, const char* path)
{
  int open_error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &open_error);
  if (!archive)
  {
    std::fprintf(stderr, "cannot open %s as a zip archive (libzip error %d)\n", path, open_error);
    return 1;
  }
  json.BeginObject();
  json.Key("entries");
  json.BeginArray();
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i)
  {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
      continue;
    json.BeginObject();
    json.Key("name");
    json.String(stat.name);
    json.Key("size");
    json.Number(static_cast<int64_t>(stat.size));
    json.Key("method");
    json.Number(stat.comp_method);
    json.EndObject();
  }
  json.EndArray();
  json.Key("version");
  uint8_t record[36] = {};
  zip_file_t* file = zip_fopen(archive, SaveState::kVersionEntryName, 0);
  const zip_int64_t read = file ? zip_fread(file, record, sizeof(record)) : -1;
  if (file)
    zip_fclose(file);
  if (read >= 4)
  {
    uint32_t version = 0;
    std::memcpy(&version, record, sizeof(version));
    json.Number(version);
    json.Key("version_text");
    record[sizeof(record) - 1] = 0;
    json.String(read == sizeof(record) ? reinterpret_cast<const char*>(record + 4) : "Unknown");
  }
  else
  {
    json.Null();
  }
  zip_discard(archive);
  json.Key("screenshot");
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (SaveState::ReadScreenshotFromFile(path, &width, &height, &pixels))
  {
    json.BeginObject();
    json.Key("width");
    json.Number(width);
    json.Key("height");
    json.Number(height);
    json.EndObject();
  }
  else
  {
    json.Null();
  }
  json.EndObject();
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  const char* bios = nullptr;
  const char* elf = nullptr;
  const char* iso = nullptr;
  const char* iso_path = nullptr;
  const char* gamedb = nullptr;
  const char* pnach = nullptr;
  const char* state = nullptr;
  bool psx = false;
  for (int i = 1; i < argc; i++)
  {
    const std::string_view option = argv[i];
    const char* const value = i + 1 < argc ? argv[i + 1] : nullptr;
    const char** const target = option == "--bios"     ? &bios
                                : option == "--elf"    ? &elf
                                : option == "--iso"    ? &iso
                                : option == "--path"   ? &iso_path
                                : option == "--gamedb" ? &gamedb
                                : option == "--pnach"  ? &pnach
                                : option == "--state"  ? &state
                                                       : nullptr;
    if (option == "--psx")
      psx = true;
    else if (!target || !value)
      return Usage();
    else
      *target = value, i++;
  }

  JsonWriter json;
  int result = 0;
  if (bios)
    BiosImageFile(json, bios);
  else if (elf)
    result = Executable(json, elf, nullptr, psx);
  else if (iso && iso_path)
    result = Executable(json, iso_path, iso, psx);
  else if (gamedb)
    GameDatabaseFile(json, gamedb);
  else if (pnach)
    result = PatchFile(json, pnach);
  else if (state)
    result = StateArchive(json, state);
  else
    return Usage();
  if (result == 0)
    std::printf("%s\n", json.Text().c_str());
  return result;
}

// The game database: the rules of a title record with every message they write, damaged YAML,
// and the one load through FindTitle. The records of a generated database of every key and form
// are checked against the plain model by FileInfo.
#include "VmFilesTestSupport.h"

#include "common/ChildRun.h"
#include "common/Error.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/VM/Files/GameDatabaseLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace GameDatabase;

namespace {

// The titles a text gives.
Internal::TitleMap Parse(const std::string& text, bool* parsed = nullptr)
{
  Internal::TitleMap titles;
  Error error;
  const bool ok = Internal::ParseDatabaseText(text, &titles, &error);
  if (parsed)
    *parsed = ok;
  else
    EXPECT_TRUE(ok) << error.description;
  return titles;
}

const TitleEntry& Only(const Internal::TitleMap& titles)
{
  static const TitleEntry kNone;
  EXPECT_EQ(titles.size(), 1u);
  return titles.empty() ? kNone : titles.begin()->second;
}

} // namespace

TEST(GameDatabase, EntryRulesAndTheirMessages)
{
  const struct
  {
    const char* name;
    const char* yaml;
    std::function<void(const Internal::TitleMap&)> check;
    std::vector<std::string> lines; // every line the text writes
  } kCases[] = {
    {"serials differing in case: the first stays",
     "SLUS-00001: {name: First}\nslus-00001: {name: Second}\n",
     [](const Internal::TitleMap& t) { EXPECT_EQ(t.at("slus-00001").name, "First"); },
     {"GameDB: Duplicate serial 'slus-00001' found in GameDB. Skipping, Serials are case-insensitive!"}},
    {"a value that is no mapping claims no serial",
     "SLUS-00001: 3\nSLUS-00001: {name: Mapped}\n",
     [](const Internal::TitleMap& t) { EXPECT_EQ(t.at("slus-00001").name, "Mapped"); },
     {"GameDB: Could not deserialize the value of 'SLUS-00001' for serial: 'slus-00001'. Skipping!"}},
    {"aliases to what is no entry are reported",
     "A: &s text\nB: *s\nC: &l [1, 2]\nD: *l\nE: &e {name: E}\nF: *e\n",
     [](const Internal::TitleMap& t) {
       EXPECT_EQ(t.size(), 2u);
       EXPECT_EQ(t.at("f").name, "E");
     },
     {"GameDB: Could not deserialize the value of 'A' for serial: 'a'. Skipping!",
      "GameDB: Could not deserialize the value of 'B' for serial: 'b'. Skipping!",
      "GameDB: Could not deserialize the value of 'C' for serial: 'c'. Skipping!",
      "GameDB: Could not deserialize the value of 'D' for serial: 'd'. Skipping!"}},
    {"round mode 4 stays unset",
     "S: {roundModes: {eeRoundMode: 4, eeDivRoundMode: -1, vuRoundMode: 9, vu0RoundMode: 0x10, vu1RoundMode: 5}}\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       for (RoundMode mode : {e.ee_round_mode, e.ee_div_round_mode, e.vu0_round_mode, e.vu1_round_mode})
         EXPECT_EQ(mode, RoundMode::Undefined);
     },
     {"GameDB: Invalid EE round mode '4', specified for serial: 's'.",
      "GameDB: Invalid EE division round mode '-1', specified for serial: 's'.",
      "GameDB: Invalid VU round mode '9', specified for serial: 's'.",
      "GameDB: Invalid VU0 round mode '16', specified for serial: 's'.",
      "GameDB: Invalid VU1 round mode '5', specified for serial: 's'."}},
    {"the VU units' own round modes win over the shared one",
     "S: {roundModes: {vu1RoundMode: 3, vuRoundMode: 1, eeRoundMode: 0b10, eeDivRoundMode: +0o3}}\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       EXPECT_EQ(e.vu0_round_mode, RoundMode::NegativeInfinity);
       EXPECT_EQ(e.vu1_round_mode, RoundMode::Chop);
       EXPECT_EQ(e.ee_round_mode, RoundMode::PositiveInfinity);
       EXPECT_EQ(e.ee_div_round_mode, RoundMode::Chop);
     },
     {}},
    {"clamp modes are stored unchecked, the shared one first",
     "S: {clampModes: {vu0ClampMode: 7, vuClampMode: 2, eeClampMode: -5}}\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       EXPECT_EQ(static_cast<int>(e.ee_clamp_mode), -5);
       EXPECT_EQ(static_cast<int>(e.vu0_clamp_mode), 7);
       EXPECT_EQ(e.vu1_clamp_mode, ClampMode::Extra);
     },
     {}},
    {"game fixes need the suffix and come once",
     "S:\n  gameFixes: [EETiming, GoemonTlbHack, GoemonTlbHack, XGKickHack, Hack, eetimingHack]\n",
     [](const Internal::TitleMap& t) { EXPECT_EQ(Only(t).game_fixes, (std::vector<int32_t>{1, 15})); },
     {"GameDB: Invalid gamefix: 'EETiming', specified for serial: 's'. Dropping!",
      "GameDB: Invalid gamefix: 'GoemonTlb', specified for serial: 's'. Dropping!",
      "GameDB: Invalid gamefix: '', specified for serial: 's'. Dropping!",
      "GameDB: Invalid gamefix: 'eetiming', specified for serial: 's'. Dropping!"}},
    {"speed hacks read leading digits, each once",
     "S:\n  speedHacks: {mtvu: 2x, eeCycleRate: x2, mvuFlag: -1, MvuFlag: 1, mtvu: 0, instantVU1: ''}\n",
     [](const Internal::TitleMap& t) {
       EXPECT_EQ(Only(t).speed_hacks, (std::vector<std::pair<SpeedHackId, int32_t>>{
                                        {SpeedHackId::MTVU, 2}, {SpeedHackId::MvuFlag, -1}}));
     },
     {"GameDB: Invalid speedhack: 'eeCycleRate=x2', specified for serial: 's'. Dropping!",
      "GameDB: Invalid speedhack: 'MvuFlag=1', specified for serial: 's'. Dropping!",
      "GameDB: Invalid speedhack: 'mtvu=0', specified for serial: 's'. Dropping!",
      "GameDB: Invalid speedhack: 'instantVU1=', specified for serial: 's'. Dropping!"}},
    {"GS hardware fixes: numbers, hooks by name, duplicates kept",
     "S:\n  gsHWFixes:\n    autoFlush: 1\n    autoFlush: 2\n    halfPixelOffset: 4294967296\n    AutoFlush: 1\n"
     "    getSkipCount: GSC_SFEX3\n    beforeDraw: OI_Nothing\n    moveHandler: MV_Ico\n    mipmap: ''\n",
     [](const Internal::TitleMap& t) {
       EXPECT_EQ(Only(t).gs_hw_fixes,
                 (std::vector<std::pair<GSHWFixId, int32_t>>{
                   {GSHWFixId::AutoFlush, 1}, {GSHWFixId::AutoFlush, 2}, {GSHWFixId::GetSkipCount, 5},
                   {GSHWFixId::MoveHandler, 1}}));
     },
     {"GameDB: Invalid GS HW Fix: 'halfPixelOffset' specified for serial 's'. Dropping!",
      "GameDB: Invalid GS HW Fix: 'AutoFlush' specified for serial 's'. Dropping!",
      "GameDB: Invalid GS HW Fix Value for 'beforeDraw' in 's': 'OI_Nothing'",
      "GameDB: Invalid GS HW Fix: 'mipmap' specified for serial 's'. Dropping!"}},
    {"patch keys: default in any case is CRC 0, others hexadecimal",
     "S:\n  patches:\n    default: {content: base}\n    '00000000': {content: again}\n    0A1b2C3dzz: {content: x}\n"
     "    0a1B2c3D: {content: y}\n    zz: {content: z}\n    '123456789': {content: big}\n    FFFFFFFF: {}\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       EXPECT_EQ(e.patches.size(), 3u);
       EXPECT_EQ(e.FindPatch(0), nullptr);
       ASSERT_NE(e.FindPatch(0x0A1B2C3D), nullptr);
       EXPECT_EQ(*e.FindPatch(0x0A1B2C3D), "x");
       ASSERT_NE(e.FindPatch(0x12345678), nullptr);
       EXPECT_EQ(*e.FindPatch(0x12345678), "base");
       ASSERT_NE(e.FindPatch(0xFFFFFFFF), nullptr);
       EXPECT_EQ(*e.FindPatch(0xFFFFFFFF), "");
     },
     {"GameDB: Duplicate CRC '00000000' found for serial: 's'. Skipping, CRCs are case-insensitive!",
      "GameDB: Duplicate CRC '0a1B2c3D' found for serial: 's'. Skipping, CRCs are case-insensitive!",
      "GameDB: Invalid CRC 'zz' found for serial: 's'. Skipping!",
      "GameDB: Invalid CRC '123456789' found for serial: 's'. Skipping!"}},
    {"values of the wrong form are left out alone",
     "S:\n  name: [a]\n  region: R\n  compat: -1\n  roundModes: 3\n  clampModes: {eeClampMode: x}\n"
     "  gameFixes: EETimingHack\n  memcardFilters: [a, {b: c}, d]\n  speedHacks: {mtvu: [1]}\n"
     "  patches: {default: text}\n  dynaPatches: [{pattern: [{offset: -4, value: 1}]}, {pattern: [{offset: 4, "
     "value: 0x10}], replacement: [{offset: 0, value: +2}]}]\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       EXPECT_EQ(e.name, "");
       EXPECT_EQ(e.region, "R");
       EXPECT_EQ(e.compat, Compatibility::Unknown);
       EXPECT_EQ(e.memcard_filters, (std::vector<std::string>{"a", "d"}));
       EXPECT_EQ(e.MemcardFiltersJoined(), "a/d");
       EXPECT_TRUE(e.patches.empty() && e.speed_hacks.empty() && e.game_fixes.empty());
       EXPECT_EQ(e.dynamic_patches, (std::vector<Patch::DynamicPatch>{{{{4, 16}}, {{0, 2}}}}));
     },
     {"GameDB: Could not deserialize the value of 'name' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'compat' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'roundModes' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'eeClampMode' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'gameFixes' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'memcardFilters' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'mtvu' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'default' for serial: 's'. Skipping!",
      "GameDB: Could not deserialize the value of 'dynaPatches' for serial: 's'. Skipping!"}},
    {"texts, compatibility and null values",
     "S:\n  name: \"Quoted: \\u00e9\"\n  name-sort: ~\n  name-en: 'It''s'\n  compat: 0x6\n  name: Later\n",
     [](const Internal::TitleMap& t) {
       const TitleEntry& e = Only(t);
       EXPECT_EQ(e.name, "Quoted: \xc3\xa9");
       EXPECT_EQ(e.name_sort, "");
       EXPECT_EQ(e.name_en, "It's");
       EXPECT_EQ(e.compat, Compatibility::Perfect);
     },
     {}},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const Internal::TitleMap titles = Parse(c.yaml);
    c.check(titles);
    std::vector<std::string> lines = LogLines(log);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = c.lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
  }
}

TEST(GameDatabase, DamagedFilesLeaveAnEmptyDatabaseOrWhatReadsWithoutHarm)
{
  const struct
  {
    const char* name;
    std::string text;
    bool parses;
  } kCases[] = {
    {"tab indentation", "S:\n\tname: x\n", false},
    {"truncated inside a flow mapping", "S: {name: x, roundModes: {eeRoundMode: 1", false},
    // The YAML reader takes a quote still open at the end of the text as ending there.
    {"truncated inside a quoted text", "S:\n  name: \"never ends\n", true},
    {"invalid UTF-8 in a text", "S:\n  name: \"\xff\xfe\x80\"\nT: {name: \xc3}\n", true},
    {"duplicate keys everywhere", "S: {name: a, name: b}\nS: {name: c}\nS: {}\n", true},
    {"a root that is no mapping", "- S\n- T\n", true},
    {"an empty file", "", true},
    {"entries of every wrong form",
     "S: {roundModes: [1], clampModes: 2, gameFixes: {a: b}, speedHacks: [a], gsHWFixes: 1, memcardFilters: x, "
     "patches: [x], dynaPatches: {a: b}, name: {a: b}, compat: [1]}\n? [complex, key]\n: {name: x}\n~: {name: y}\n",
     true},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    bool parsed = false;
    const Internal::TitleMap titles = Parse(c.text, &parsed);
    EXPECT_EQ(parsed, c.parses);
    if (!parsed)
    {
      EXPECT_TRUE(titles.empty());
    }
  }

  // Through the file: the path and the parser's message on two lines.
  ScratchDir dir;
  WriteBytes(dir.File("GameIndex.yaml"), "S:\n\tname: x\n");
  LogCapture log;
  Internal::TitleMap titles;
  Internal::LoadDatabaseFile(dir.File("GameIndex.yaml"), &titles);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GameDB: Has not been initialized yet, initializing...");
  EXPECT_EQ(lines[1], "GameDB: Failed to parse game database file " + dir.File("GameIndex.yaml") + ":");
  EXPECT_EQ(lines[2].rfind("GameIndex.yaml:2:", 0), 0u) << lines[2];
  EXPECT_TRUE(titles.empty());
}

TEST(GameDatabase, FindTitleLoadsTheResourcesFileOnceAndIgnoresLetterCase)
{
  ScratchDir dir;
  WriteBytes(dir.File("GameIndex.yaml"), "slus-20001: {name: Lower}\nSLES-50002: {name: Upper}\n");
  const std::string result = RunInChild([&] {
    EmuFolders::Resources = dir.path().string();
    LogCapture log;
    const TitleEntry* lower = FindTitle("SLUS-20001");
    const TitleEntry* upper = FindTitle("sles-50002");
    const bool same = FindTitle("Slus-20001") == lower && lower && upper;
    return std::string(same ? "found " : "missing ") + (lower ? lower->name : "") + " " + (upper ? upper->name : "") +
           " loads=" + std::to_string(CountLines(log, "GameDB: Has not been initialized yet")) +
           " count=" + std::to_string(CountLines(log, "GameDB: 2 games on record (loaded in "));
  });
  EXPECT_EQ(result, "found Lower Upper loads=1 count=1");
}

TEST(GameDatabase, WithoutTheFileEveryLookupFindsNothingAfterOneErrorLine)
{
  ScratchDir dir;
  const std::string result = RunInChild([&] {
    EmuFolders::Resources = dir.path().string();
    LogCapture log;
    const bool none = !FindTitle("SLUS-20001") && !FindTitle("") && !FindTitle("SLES-50002");
    return std::string(none ? "none" : "found") + " errors=" +
           std::to_string(CountLines(log, "GameDB: Unable to open GameDB file, file does not exist."));
  });
  EXPECT_EQ(result, "none errors=1");
}

// The ".pnach" text format: groups, commands and every report of a bad line, the listing rows the
// UI shows, and the unlabelled-patch test.
#include "VmFilesTestSupport.h"

#include "vemux/Config/Config.h"
#include "vemux/VM/Files/Patch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace Patch;

namespace {

// One line per group: its name, overrides, commands and dynamic patches.
std::string Describe(const std::vector<PatchGroup>& groups)
{
  std::string out;
  for (const PatchGroup& group : groups)
  {
    out += "[" + group.name + "]";
    if (group.override_aspect_ratio)
      out += fmt::format(" aspect={}", *group.override_aspect_ratio);
    if (group.override_interlace_mode)
      out += fmt::format(" interlace={}", static_cast<int>(*group.override_interlace_mode));
    for (const PatchCommand& c : group.commands)
    {
      out += fmt::format(" {},{},{:08X},{},{:X}", kPatchPlaceNames[static_cast<int>(c.place)],
                         kPatchCpuNames[static_cast<int>(c.cpu)], c.address,
                         kPatchDataTypeNames[static_cast<int>(c.type)], c.data);
      if (c.bytes)
      {
        out += "=";
        for (uint64_t i = 0; i < c.data; i++)
          out += fmt::format("{:02X}", c.bytes[i]);
      }
    }
    for (const DynamicPatch& d : group.dynamic_patches)
    {
      out += " dpatch";
      for (const DynamicPatchEntry& e : d.pattern)
        out += fmt::format(" {:X}:{:X}", e.offset, e.value);
      out += " ->";
      for (const DynamicPatchEntry& e : d.replacement)
        out += fmt::format(" {:X}:{:X}", e.offset, e.value);
    }
    out += "\n";
  }
  return out;
}

constexpr char kLine[] = "patch=1,EE,0012ABCD,word,00000000";

} // namespace

TEST(PatchText, GroupsCommandsAndEveryReport)
{
  const struct
  {
    const char* name;
    std::vector<std::string> texts; // parsed into one list in turn
    std::string groups;
    std::vector<std::string> lines;
  } kCases[] = {
    {"a plain patch line", {std::string("[Test]\n") + kLine}, "[Test] 1,EE,0012ABCD,word,0\n", {}},
    {"a comment after the line", {std::string("[Test]\n") + kLine + " // the intro"},
     "[Test] 1,EE,0012ABCD,word,0\n", {}},
    {"a comment after the header is a malformed line",
     {std::string("[Test] // widescreen\n") + kLine},
     "[] 1,EE,0012ABCD,word,0\n",
     {"Malformed patch line: [Test] "}},
    {"carriage returns, spaces and other keys",
     {"\r\n  author = someone\r\n[ Spaced ]\r\n  patch = 0 , IOP , abcdef01 , beword , FfFf \r\ncomment=x\r\nno "
      "equals sign\r\n"},
     "[ Spaced ] 0,IOP,ABCDEF01,beword,FFFF\n",
     {}},
    {"a lower-case cpu", {"[T]\npatch=1,ee,0012ABCD,word,0"}, "",
     {"(Patch) Error Parsing: patch=1,ee,0012ABCD,word,0: Unrecognized CPU Target: 'ee'"}},
    {"a bad place is reported before a bad cpu", {"[T]\npatch=4,XX,0012ABCD,word,0"}, "",
     {"(Patch) Error Parsing: patch=4,XX,0012ABCD,word,0: Invalid 'place' value '4' (0: on boot only, 1: "
      "continuously, 2: on boot and continuously, 3: on boot and when enabled in the GUI)"}},
    {"a bad address is reported before a bad cpu", {"[T]\npatch=1,XX,0x12,word,0"}, "",
     {"(Patch) Error Parsing: patch=1,XX,0x12,word,0: Malformed address '0x12', a hex number without prefix (e.g. "
      "0123ABCD) is expected"}},
    {"field counts, types, data and sizes",
     {"[T]\npatch=1,EE,0,word,0,1\npatch=1,EE,0,dword,0\npatch=1,EE,100000000,word,0\npatch=1,EE,0,word,\n"
      "patch=1,EE,0,double,10000000000000000\npatch=01,EE,0,word,0\npatch=1,EE,0,bytes,\npatch=1,EE,0,bytes,G0\n"
      "patch=1,EE,0,double,FFFFFFFFFFFFFFFF"},
     "[T] 1,EE,00000000,double,FFFFFFFFFFFFFFFF\n",
     {"(Patch) Error Parsing: patch=1,EE,0,word,0,1: Expected 5 data parameters; only found 6",
      "(Patch) Error Parsing: patch=1,EE,0,dword,0: Unrecognized Operand Size: 'dword'",
      "(Patch) Error Parsing: patch=1,EE,100000000,word,0: Malformed address '100000000', a hex number without "
      "prefix (e.g. 0123ABCD) is expected",
      // A value that ends in ',' has no empty field after it.
      "(Patch) Error Parsing: patch=1,EE,0,word,: Expected 5 data parameters; only found 4",
      "(Patch) Error Parsing: patch=1,EE,0,double,10000000000000000: Malformed data '10000000000000000', a hex number "
      "without prefix (e.g. 0123ABCD) is expected",
      "(Patch) Error Parsing: patch=01,EE,0,word,0: Invalid 'place' value '01' (0: on boot only, 1: continuously, 2: "
      "on boot and continuously, 3: on boot and when enabled in the GUI)",
      "(Patch) Error Parsing: patch=1,EE,0,bytes,: Expected 5 data parameters; only found 4",
      "(Patch) Error Parsing: patch=1,EE,0,bytes,G0: Malformed data 'G0', a hex string without prefix (e.g. "
      "0123ABCD) is expected"}},
    {"a byte string", {"[T]\npatch=2,EE,00100000,bytes,0A0B0C\npatch=3,EE,1,bytes,0A0B0"},
     "[T] 2,EE,00100000,bytes,3=0A0B0C 3,EE,00000001,bytes,2=0A0B\n", {}},
    {"a second group of one name is dropped",
     {"[A]\npatch=0,EE,1,word,1\n[A]\npatch=0,EE,2,word,2\n[B]\npatch=0,EE,3,word,3"},
     "[A] 0,EE,00000001,word,1\n[B] 0,EE,00000003,word,3\n",
     {"Patch: Skipped loading patch 'A' since a patch with a duplicate name was already loaded."}},
    {"the unlabelled parts of two texts merge",
     {"patch=0,EE,1,word,1\n[A]\npatch=0,EE,2,word,2", "patch=0,EE,3,word,3\npatch=0,EE,4,word,4\n"},
     "[] 0,EE,00000001,word,1 0,EE,00000003,word,3 0,EE,00000004,word,4\n[A] 0,EE,00000002,word,2\n",
     {"Patch: Merging 2 new patch commands into ungrouped list."}},
    {"overrides alone never make a group", {"[Only]\ngsaspectratio=16:9\ngsinterlacemode=2\n[Empty]\n[]\n"}, "",
     {"Malformed patch name: []"}},
    {"overrides beside a command",
     {"[Wide]\ngsaspectratio=4:3\ngsaspectratio= 16 : 9 trailing\ngsinterlacemode=3x\npatch=0,EE,1,word,1"},
     "[Wide] aspect=1.7777778 interlace=3 0,EE,00000001,word,1\n", {}},
    {"rejected overrides",
     {"[R]\ngsaspectratio=16:0\ngsaspectratio=16/9\ngsaspectratio=0:9\ngsaspectratio=:9\ngsinterlacemode=10\n"
      "gsinterlacemode=-1\ngsinterlacemode=-0\ngsinterlacemode=x\npatch=0,EE,1,word,1"},
     "[R] interlace=0 0,EE,00000001,word,1\n",
     {"Patch error: 16:0 is an unknown aspect ratio.", "Patch error: 16/9 is an unknown aspect ratio.",
      "Patch error: 0:9 is an unknown aspect ratio.", "Patch error: :9 is an unknown aspect ratio.",
      "Patch error: 10 is an unknown interlace mode.", "Patch error: -1 is an unknown interlace mode.",
      "Patch error: x is an unknown interlace mode."}},
    {"a dynamic patch", {"[D]\ndpatch=0,1,1,0000000C,3C020000,0000000C,00000000"},
     "[D] dpatch C:3C020000 -> C:0\n", {}},
    {"dynamic patch counts are decimal and must match",
     {"[D]\ndpatch=0,1,1,C,3C020000\ndpatch=0,10,0," + [] {
        std::string pairs;
        for (int i = 0; i < 10; i++)
          pairs += fmt::format("{:X},{:X}{}", i * 4, i, i < 9 ? "," : "");
        return pairs;
      }()},
     "[D] dpatch 0:0 4:1 8:2 C:3 10:4 14:5 18:6 1C:7 20:8 24:9 ->\n",
     {"(dPatch) Error Parsing: dpatch=0,1,1,C,3C020000: Expected 2 fields for each 1 patterns and 1 replacements; "
      "found 2"}},
    {"dynamic patch reports",
     {"[D]\ndpatch=0,1\ndpatch=x,1,1,0,0,0,0\ndpatch=1,1,1,0,0,0,0\ndpatch=0,x,1,0,0,0,0\ndpatch=0,1,,0,0,0,0\n"
      "dpatch=0,1,1,G,0,0,0\ndpatch=0,1,1,0,0,0,\ndpatch=0,1,1,0, ,0,0\ndpatch=0,1,1,0x,1y,2z,3\ndpatch=0,4294967296,0"},
     "[D] dpatch 0:1 -> 2:3\n",
     {"(dPatch) Error Parsing: dpatch=0,1: Expected at least 3 data parameters; only found 2",
      "(dPatch) Error Parsing: dpatch=x,1,1,0,0,0,0: Malformed version/type 'x', a decimal number(e.g. 0,1,2) is "
      "expected",
      "(dPatch) Error Parsing: dpatch=1,1,1,0,0,0,0: Unsupported version/type '1', only 0 is currently supported",
      "(dPatch) Error Parsing: dpatch=0,x,1,0,0,0,0: Malformed number of patterns 'x', a decimal number is expected",
      "(dPatch) Error Parsing: dpatch=0,1,,0,0,0,0: Malformed number of replacements '', a decimal number is "
      "expected",
      "(dPatch) Error Parsing: dpatch=0,1,1,G,0,0,0: Malformed offset 'G', a hex number without prefix (e.g. "
      "0123ABCD) is expected",
      "(dPatch) Error Parsing: dpatch=0,1,1,0,0,0,: Expected 2 fields for each 1 patterns and 1 replacements; found "
      "3",
      "(dPatch) Error Parsing: dpatch=0,1,1,0, ,0,0: Malformed value '', a hex number without prefix (e.g. "
      "0123ABCD) is expected",
      "(dPatch) Error Parsing: dpatch=0,4294967296,0: Malformed number of patterns '4294967296', a decimal number is "
      "expected"}},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::vector<PatchGroup> groups;
    uint32_t gained = 0;
    for (const std::string& text : c.texts)
      gained += LoadPatchesFromString(groups, text);
    EXPECT_EQ(gained, groups.size());
    EXPECT_EQ(Describe(groups), c.groups);
    EXPECT_EQ(LogLines(log), c.lines);
  }
}

TEST(PatchText, ListingRowsNamesPlacesAndTexts)
{
  const std::string text = "patch=1,EE,0,word,0\n"
                           "patch=2,EE,0,word,0 // both before any header\n"
                           "[Same Place]\nauthor=A\ncomment=first\ncomment=second\npatch=1,EE,0,word,0\n"
                           "patch= 1 ,EE,4,word,0\n"
                           "[Mixed]\ndescription=D\ncomment=C\npatch=0,EE,0,word,0\npatch=2,EE,0,word,0\n"
                           "patch=0,EE,0,word,0\n"
                           "[Dynamic]\npatch=3,EE,0,word,0\ndpatch=0,0,0\n"
                           "[Bad Place]\npatch=x\n"
                           "[]\npatch=1,EE,0,word,0\n"
                           "[Same Place]\ndescription=again\n"
                           "[No Patches]\n";
  std::vector<PatchInfo> rows;
  uint32_t unlabelled = 0;
  LogCapture log;
  ExtractPatchInfo(&rows, &unlabelled, text);
  ExtractPatchInfo(&rows, nullptr, "[Mixed]\n[Late]\npatch=3,EE,0,word,0\n[Late]\n");
  const struct
  {
    const char* name;
    const char* description;
    const char* author;
    int place; // -1 unknown
  } kRows[] = {
    {"Same Place", "first", "A", 1}, {"Mixed", "D", "", -1},       {"Dynamic", "", "", -1},
    {"Bad Place", "", "", -1},       {"No Patches", "", "", -1},   {"Late", "", "", 3},
  };
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (size_t i = 0; i < rows.size(); i++)
  {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(rows[i].name, kRows[i].name);
    EXPECT_EQ(rows[i].description, kRows[i].description);
    EXPECT_EQ(rows[i].author, kRows[i].author);
    EXPECT_EQ(rows[i].place ? static_cast<int>(*rows[i].place) : -1, kRows[i].place);
  }
  // The "[]" line is no header, so the patch line after it belongs to the row above and is not
  // counted.
  EXPECT_EQ(unlabelled, 2u);
  EXPECT_EQ(LogLines(log),
            (std::vector<std::string>{
              "Patch: Skipped reading patch 'Same Place' since a patch with a duplicate name was already loaded.",
              "Patch: Skipped reading patch 'Mixed' since a patch with a duplicate name was already loaded."}));
}

TEST(PatchText, UnlabelledPatchesStandBeforeTheFirstHeader)
{
  const struct
  {
    const char* text;
    bool unlabelled;
  } kCases[] = {
    {"patch=1,EE,0,word,0", true},
    {"author=x\n  patch = anything\n[G]", true},
    {"[G]\npatch=1,EE,0,word,0", false},
    {"[]\npatch=1,EE,0,word,0", true}, // too short for a header
    {"// patch=1,EE,0,word,0\n[G]", false},
    {"dpatch=0,0,0\nPatch=1\n", false},
    {"", false},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ContainsUnlabeledPatch(c.text), c.unlabelled);
  }
}

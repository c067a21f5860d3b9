// Seeded mutations of a valid patch file through the parser, the listing parser and the unlabelled
// test: whatever the text, nothing reads outside it and every command that comes out is whole.
#include "VmFilesTestSupport.h"

#include "vemux/VM/Files/Patch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace Patch;

namespace {

constexpr char kValidText[] = "// A patch file of every kind of line.\n"
                              "gsaspectratio=16:9\n"
                              "patch=0,EE,00100000,word,00000001\n"
                              "[Widescreen]\n"
                              "author=someone\n"
                              "description=Wider view\n"
                              "gsaspectratio=16:9\n"
                              "gsinterlacemode=3\n"
                              "patch=1,EE,0012ABCD,word,3F800000 // width\n"
                              "patch=2,IOP,0000F000,short,FFFF\n"
                              "patch=3,EE,00200000,bytes,0A0B0C0D\n"
                              "patch=1,EE,00200010,extended,00000000\n"
                              "patch=1,EE,00200020,bedouble,0123456789ABCDEF\n"
                              "[No Interlacing]\r\n"
                              "comment=Progressive\r\n"
                              "dpatch=0,2,1,0,3C020000,4,8C420000,0,00000000\r\n"
                              "patch=1,EE,00300000,byte,FF\r\n";

// The characters the format gives meaning to, and a few others.
constexpr char kAlphabet[] = ",=[]/\n\r \t0123456789ABCDEFabcdefxX-:EIOP";

uint32_t EnvironmentNumber(const char* name, uint32_t otherwise)
{
  const char* text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

std::string Mutate(std::string text, std::mt19937& random)
{
  const int changes = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < changes; i++)
  {
    const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    const char c = random() % 4 == 0 ? static_cast<char>(random()) : kAlphabet[random() % (sizeof(kAlphabet) - 1)];
    switch (random() % 5)
    {
      case 0: text.insert(at, 1, c); break;
      case 1: text.insert(at, std::string(random() % 40, c)); break;
      case 2:
        if (at < text.size())
          text.erase(at, 1 + random() % 16);
        break;
      case 3:
        if (at < text.size())
          text[at] = c;
        break;
      default: text.resize(at); break;
    }
  }
  return text;
}

} // namespace

// Seeded, so a failing run can be repeated: the trace names the seed. For longer runs,
// VM_PATCH_MUTATIONS sets the number of texts and VM_PATCH_FIRST_SEED where their seeds start.
TEST(PatchMutations, EveryMutatedTextParsesIntoWholeCommands)
{
  const uint32_t first_seed = EnvironmentNumber("VM_PATCH_FIRST_SEED", 0);
  const uint32_t count = EnvironmentNumber("VM_PATCH_MUTATIONS", 100000);
  for (uint32_t seed = first_seed; seed < first_seed + count; seed++)
  {
    std::mt19937 random(seed);
    const std::string text = Mutate(kValidText, random);
    std::vector<PatchGroup> groups;
    const uint32_t gained = LoadPatchesFromString(groups, text);
    std::vector<PatchInfo> rows;
    uint32_t unlabelled = 0;
    ExtractPatchInfo(&rows, &unlabelled, text);
    ContainsUnlabeledPatch(text);
    bool whole = gained == groups.size();
    for (const PatchGroup& group : groups)
    {
      whole = whole && (!group.commands.empty() || !group.dynamic_patches.empty());
      for (const PatchCommand& command : group.commands)
      {
        const bool bytes = command.type == PatchDataType::Bytes;
        whole = whole && static_cast<uint8_t>(command.place) < 4 && static_cast<uint8_t>(command.cpu) < 2 &&
                static_cast<uint8_t>(command.type) < 9 && bytes == (command.bytes != nullptr) &&
                (!bytes || command.data > 0);
      }
    }
    if (!whole)
    {
      ADD_FAILURE() << "seed " << seed << " gave an incomplete group or command from:\n" << text;
      return;
    }
  }
}

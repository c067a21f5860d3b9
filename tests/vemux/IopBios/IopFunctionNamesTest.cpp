// The export names by library and index, with the defaults and the libraries whose lists start
// elsewhere.
#include "vemux/IopBios/IopFunctionNames.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
  const char* library;
  uint32_t index;
  const char* name;
};

constexpr NameCase kCases[] = {
  {"ioman", 4, "open"},
  {"ioman", 19, ""},
  {"ioman", 0, "start"},
  {"ioman", 2, "shutdown"},
  {"ioman", 34, "ioctl2"},
  {"ioman", 0x10004, "open"}, // only the low 16 bits count
  {"vblank", 0, "start"},
  {"vblank", 1, ""},
  {"vblank", 2, "shutdown"},
  {"vblank", 9, "ReleaseVblankHandler"},
  {"vblank", 12, ""},
  {"sifman", 4, ""},
  {"sifman", 5, "sceSifInit"},
  {"sifman", 2, "shutdown"},
  {"libsd", 2, "sceSdQuit"},
  {"libsd", 3, ""},
  {"ilink", 0, "sce1394SetupModule"},
  {"ilink", 2, "sce1394ReleaseModule"},
  {"ilsocket", 22, "sce1394GetCycleTimeV"},
  {"cdvdman", 114, "_sceCdRE"},
  {"thbase", 47, "GetThreadmanIdList"},
  {"sysclib", 39, ""},
  {"unknown", 0, "start"},
  {"unknown", 1, ""},
  {"unknown", 2, "shutdown"},
  {"unknown", 3, ""},
  {"unknown", 4, ""},
  {"Ioman", 4, ""}, // names are compared exactly
  {"iomanx", 4, ""},
};

TEST(IopFunctionNames, NameExportsByLibraryWithDefaults)
{
  for (const NameCase& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << c.library << " " << c.index);
    EXPECT_EQ(iopHleImportFunctionName(c.library, c.index), c.name);
  }
}

} // namespace

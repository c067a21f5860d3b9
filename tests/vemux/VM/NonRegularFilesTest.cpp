// The readers of executables, BIOS images and settings files over entries that are not regular
// files: a FIFO nobody writes to, a folder and a character device are each refused at once, with an
// error or a log line that names the entry.
#include "VmFilesTestSupport.h"

#include "common/Error.h"
#include "common/UnwrittenFifo.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/Files/ElfImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// A reader's refusal: false from the call, and the text it gave (its error, or the log's lines).
struct Reader
{
  const char* name;
  std::function<bool(const std::string& path, std::string* text)> read;
};

const Reader kReaders[] = {
    {"ELF from the host",
     [](const std::string& path, std::string* text) {
       ElfImage elf;
       Error error;
       const bool read = elf.LoadFromFile(path, false, &error);
       *text = error.description;
       return read;
     }},
    {"BIOS image",
     [](const std::string& path, std::string* text) {
       const LogCapture log;
       uint32_t version = 0, region = 0;
       std::string description, zone;
       const bool read = IsBiosImagePath(path.c_str(), &version, &description, &region, &zone);
       *text = log.Text();
       return read;
     }},
    {"settings file",
     [](const std::string& path, std::string* text) {
       const LogCapture log;
       INISettingsInterface ini(path);
       const bool read = ini.ReadFile();
       *text = log.Text();
       return read;
     }},
};

} // namespace

TEST(NonRegularFiles, AreRefusedAtOnceByEveryReaderWithAnErrorNamingThem)
{
  ScratchDir dir;
  const UnwrittenFifo fifo(dir.File("pipe"));
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  for (const Reader& reader : kReaders)
  {
    for (const std::string& path : {fifo.Path(), folder, std::string("/dev/null")})
    {
      SCOPED_TRACE(std::string(reader.name) + " over " + path);
      bool read = true;
      std::string text;
      EXPECT_TRUE(fifo.ReturnsAlone([&] { read = reader.read(path, &text); }));
      EXPECT_FALSE(read);
      EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
    }
  }
}

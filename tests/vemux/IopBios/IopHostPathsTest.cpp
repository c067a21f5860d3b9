// Which guest paths reach the host folder: one table over the path rules, every row checked to
// leave the folder beside the root alone.
#include "HostFilesFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/IopBios/IopHostFiles.h"

#include <filesystem>

namespace {

enum class Call
{
  Open,
  Create,
  Stat,
  Dopen,
  Remove,
  Mkdir,
  Rmdir,
};

constexpr int32_t kHandle = 1;
constexpr int32_t kDeclined = 2;

struct PathCase
{
  Call call;
  std::string path; // "@" stands for the scratch folder, "#" for the root
  bool host_fs;
  int32_t v0;
};

TEST_F(HostFilesTest, PathsResolveInsideTheRootOnly)
{
  const std::string long_path = "host:" + std::string(65531, 'a');
  const PathCase cases[] = {
    {Call::Open, "host:data.bin", true, kHandle},
    {Call::Open, "host0:data.bin", true, kHandle},
    {Call::Open, "host12:./data.bin", true, kHandle},
    {Call::Open, "host:#/data.bin", true, kHandle},
    {Call::Open, "HOST:data.bin", true, kDeclined},
    {Call::Open, "host1data.bin", true, kDeclined},
    {Call::Open, "cdrom0:data.bin", true, kDeclined},
    {Call::Open, "host:../sentinel.txt", true, kIoError},
    {Call::Create, "host:../escape.txt", true, kIoError},
    {Call::Open, "host:Sub Dir/../../sentinel.txt", true, kIoError},
    {Call::Open, "host:..\\sentinel.txt", true, kIoError},
    {Call::Create, "host:Sub Dir\\..\\..\\escape.txt", true, kIoError},
    {Call::Remove, "host:../sentinel.txt", true, kIoError},
    {Call::Mkdir, "host:../escape", true, kIoError},
    {Call::Rmdir, "host:..", true, kIoError},
    // An absolute path that is not below the root is taken as relative to it.
    {Call::Open, "host:@/sentinel.txt", true, kIoNoEntry},
    {Call::Create, "host:@/escape.txt", true, kIoNoEntry},
    {Call::Stat, "host:", true, 0},
    {Call::Dopen, "host:", true, kHandle},
    {Call::Dopen, "host:Sub Dir/..", true, kHandle},
    {Call::Open, "host:", true, kIoError},
    {Call::Remove, "host:", true, kIoError},
    {Call::Rmdir, "host:", true, kIoError},
    {Call::Mkdir, "host:.", true, kIoError},
    {Call::Open, "host:game.elf", false, kHandle},
    {Call::Open, "host:Sub Dir/../game.elf", false, kHandle},
    {Call::Open, "host:data.bin", false, kIoError},
    {Call::Stat, "host:data.bin", false, kIoNoEntry},
    {Call::Dopen, "host:", false, kIoNoEntry},
    {Call::Remove, "host:data.bin", false, kIoError},
    {Call::Open, long_path, true, kIoError},
    // The guest expects names that ignore case.
    {Call::Open, "host:sub dir/mixed case.txt", true, kHandle},
    {Call::Open, "host:SUB DIR\\MIXED CASE.txt", true, kHandle},
    {Call::Open, "host:sub dir/missing.txt", true, kIoNoEntry},
    {Call::Open, "host:nowhere/mixed case.txt", true, kIoNoEntry},
    {Call::Stat, "host:Sub Dir/Mixed Case.TXT", true, 0},
  };
  for (const PathCase& c : cases)
  {
    std::string path = c.path;
    const std::string scratch_text = scratch.path().string();
    if (const size_t at = path.find('@'); at != std::string::npos)
      path.replace(at, 1, scratch_text);
    if (const size_t at = path.find('#'); at != std::string::npos)
      path.replace(at, 1, Root());
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << " " << path.substr(0, 80) << " HostFs "
                                    << c.host_fs);
    g_emulator_config.HostFs = c.host_fs;
    HookAnswer answer{};
    switch (c.call)
    {
      case Call::Open: answer = PathHook(R3000A::ioman::open_HLE, path, 1); break;
      case Call::Create: answer = PathHook(R3000A::ioman::open_HLE, path, 0x602); break;
      case Call::Stat: answer = PathHook(R3000A::ioman::getstat_HLE, path, kGuestBuffer); break;
      case Call::Dopen: answer = PathHook(R3000A::ioman::dopen_HLE, path); break;
      case Call::Remove: answer = PathHook(R3000A::ioman::remove_HLE, path); break;
      case Call::Mkdir: answer = PathHook(R3000A::ioman::mkdir_HLE, path); break;
      case Call::Rmdir: answer = PathHook(R3000A::ioman::rmdir_HLE, path); break;
    }
    if (c.v0 == kDeclined)
    {
      EXPECT_EQ(answer.completed, 0);
      EXPECT_EQ(answer.pc, 0x4444u) << "nothing changed";
    }
    else
    {
      EXPECT_EQ(answer.completed, 1);
      EXPECT_EQ(answer.pc, kHookReturn);
      if (c.v0 == kHandle)
        EXPECT_EQ(answer.v0, 0x100);
      else
        EXPECT_EQ(answer.v0, c.v0);
    }
    iopHleCloseHostHandles();
    ExpectOutsideUntouched();
    EXPECT_TRUE(std::filesystem::is_directory(Root()));
  }
}

TEST_F(HostFilesTest, NoRootRefusesEveryPath)
{
  iopHleClearHostRoot();
  links.boot.clear();
  EXPECT_EQ(Open("host:data.bin"), kIoError);
  EXPECT_EQ(PathHook(R3000A::ioman::getstat_HLE, "host:", kGuestBuffer).v0, kIoNoEntry);
  ExpectOutsideUntouched();
}

TEST_F(HostFilesTest, RootIsTheFolderOfTheGivenFileResolvedFully)
{
  const std::filesystem::path link = scratch.path() / "root" / "link";
  std::filesystem::create_directory_symlink(scratch.path() / "root" / "Sub Dir", link);
  iopHleSetHostRoot(link.string() + "/Mixed Case.TXT");
  EXPECT_EQ(iopHleHostRoot, InRoot("Sub Dir"));
  iopHleSetHostRoot("relative.elf");
  EXPECT_EQ(iopHleHostRoot, std::filesystem::current_path().string());
}

} // namespace

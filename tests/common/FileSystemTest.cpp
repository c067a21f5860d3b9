#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Image.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"

#include "common/FileSystemFixture.h"
#include "common/OutputCapture.h"
#include "common/UnwrittenFifo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(const char* prefix, int value)
{
  return std::string(prefix) + "errno " + std::to_string(value) + ": " + std::strerror(value);
}

// Records what a reader reports and cancels once `cancel_after` positions were set.
class RecordingProgress : public NullProgressCallbacks
{
public:
  explicit RecordingProgress(size_t cancel_after = SIZE_MAX) : m_cancel_after(cancel_after) {}
  bool WasCancelRequested() const override { return positions.size() >= m_cancel_after; }
  void SetStepCount(uint32_t count) override { step_count = count; }
  void SetStepPosition(uint32_t position) override { positions.push_back(position); }

  uint32_t step_count = 0;
  std::vector<uint32_t> positions;

private:
  size_t m_cancel_after;
};

using FileSystemTest = FileSystemFixture;

} // namespace

TEST_F(FileSystemTest, WholeFilesLoadAndSave)
{
  const std::string bytes("a\0b\r\nc", 6);
  ASSERT_TRUE(FileSystem::SaveFileBytes(At("f.bin").c_str(), bytes.data(), bytes.size()));
  EXPECT_EQ(Read("f.bin"), bytes);
  const auto loaded = FileSystem::LoadFileBytes(At("f.bin").c_str());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(std::string(loaded->begin(), loaded->end()), bytes);
  EXPECT_EQ(FileSystem::LoadFileText(At("f.bin").c_str()), bytes);

  ASSERT_TRUE(FileSystem::SaveFileBytes(At("empty").c_str(), nullptr, 0));
  EXPECT_EQ(FileSystem::LoadFileBytes(At("empty").c_str()), std::vector<uint8_t>());
  EXPECT_EQ(FileSystem::LoadFileBytes(At("missing").c_str()), std::nullopt);
  EXPECT_FALSE(FileSystem::SaveFileBytes(At("no/such/dir").c_str(), "x", 1));

  // The stream forms read from the start, whatever the position, and keep the position.
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(At("f.bin").c_str(), "rb", nullptr);
  ASSERT_TRUE(file);
  std::fseek(file.get(), 3, SEEK_SET);
  EXPECT_EQ(FileSystem::SizeOfOpenFile(file.get()), 6);
  EXPECT_EQ(FileSystem::TellFile64(file.get()), 3);
  EXPECT_EQ(FileSystem::LoadStreamText(file.get()), bytes);
}

// A directory or a device opens for reading, but has no size to read whole: a directory on ext4
// seeks to an end at 2^63 - 1, and /dev/zero to an end at 0.
TEST_F(FileSystemTest, WholeFileLoadersReadOnlyRegularFiles)
{
  fs::create_directory(At("folder.bmp"));
  for (const std::string& path : {At("folder.bmp"), std::string("/dev/zero")})
  {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileSystem::LoadFileBytes(path.c_str()), std::nullopt);
    EXPECT_EQ(FileSystem::LoadFileText(path.c_str()), std::nullopt);
    FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(FileSystem::LoadStreamBytes(file.get()), std::nullopt);
  }
}

TEST_F(FileSystemTest, ReadingOpensTakeOnlyFilesAndSayWhyNot)
{
  Write("f.bin", "data");
  fs::create_directory(At("folder"));
  const UnwrittenFifo fifo(At("pipe"));
  using Kind = FileSystem::ReadableKind;
  const struct
  {
    std::string path;
    Kind kind;
    std::string error; // empty: the file opens
  } kCases[] = {
    {At("f.bin"), Kind::File, ""},
    {At("f.bin"), Kind::FileOrBlockDevice, ""},
    {At("missing"), Kind::File, ErrnoText("", ENOENT)},
    {At("folder"), Kind::File, "Not a regular file."},
    {fifo.Path(), Kind::File, "Not a regular file."},
    {fifo.Path(), Kind::FileOrBlockDevice, "Not a regular file or block device."},
    {"/dev/zero", Kind::FileOrBlockDevice, "Not a regular file or block device."},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.path);
    Error error;
    FileSystem::OwnedFile file;
    EXPECT_TRUE(fifo.ReturnsAlone([&] { file = FileSystem::OpenOwnedReadableFile(c.path.c_str(), c.kind, &error); }));
    EXPECT_EQ(error.description, c.error);
    ASSERT_EQ(file != nullptr, c.error.empty());
    if (file)
    {
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof(text), file.get()), 4u);
      EXPECT_STREQ(text, "data");
    }
  }
}

// A FIFO with no writer would hold an ordinary open for good; the loaders refuse it at once.
TEST_F(FileSystemTest, WholeFileLoadersRefuseAFifoAtOnce)
{
  const UnwrittenFifo fifo(At("pipe.png"));
  std::optional<std::vector<uint8_t>> bytes = std::vector<uint8_t>();
  std::optional<std::string> text = std::string();
  bool image_loaded = true;
  EXPECT_TRUE(fifo.ReturnsAlone([&] {
    bytes = FileSystem::LoadFileBytes(fifo.Path().c_str());
    text = FileSystem::LoadFileText(fifo.Path().c_str());
    image_loaded = RGBA8Image().LoadFile(fifo.Path().c_str());
  }));
  EXPECT_EQ(bytes, std::nullopt);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_FALSE(image_loaded);
}

// The bytes of a small save stay in the stream's buffer until the close, where a full disk
// refuses them: /dev/full fails every write with ENOSPC.
TEST_F(FileSystemTest, SaveFailsWhenTheCloseCannotWriteTheData)
{
  EXPECT_FALSE(FileSystem::SaveFileBytes("/dev/full", "data", 4));
  EXPECT_TRUE(FileSystem::SaveFileBytes("/dev/full", "", 0));
}

TEST_F(FileSystemTest, OpeningReportsTheSystemsText)
{
  Error error;
  EXPECT_EQ(FileSystem::OpenStdioFile(At("missing").c_str(), "rb", &error), nullptr);
  EXPECT_EQ(error.description, ErrnoText("", ENOENT));
  EXPECT_FALSE(FileSystem::OpenOwnedSharedStdioFile(m_root.c_str(), "wb", FileSystem::ShareLevel::BlockAll, &error));
  EXPECT_EQ(error.description, ErrnoText("", EISDIR));

  // No share modes on Linux: a second open of an open file succeeds.
  FileSystem::OwnedFile first = FileSystem::OpenOwnedSharedStdioFile(At("s").c_str(), "wb", FileSystem::ShareLevel::BlockAll, nullptr);
  ASSERT_TRUE(first);
  EXPECT_TRUE(FileSystem::OpenOwnedStdioFile(At("s").c_str(), "rb", nullptr));

  const int fd = FileSystem::OpenFileDescriptor(At("fd").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(FileSystem::OpenFileDescriptor(At("missing").c_str(), O_RDONLY, 0), -1);
}

TEST_F(FileSystemTest, PathInformationAgreesWithStat)
{
  Write("file", "12345");
  fs::create_directory(At("dir"));
  Write("ro", "x");
  chmod(At("ro").c_str(), 0444);

  for (const char* name : {"file", "dir", "ro"})
  {
    SCOPED_TRACE(name);
    FileSystem::PathInfo info;
    ASSERT_TRUE(FileSystem::QueryPathInfo(At(name).c_str(), &info));
    // stat(1) prints the size, the modification time, the birth time (0 when unknown) and the
    // status change time.
    long long size = 0, mtime = 0, btime = 0, ctime = 0;
    ASSERT_EQ(std::sscanf(Run(std::string("stat -c '%s %Y %W %Z' ") + name).c_str(), "%lld %lld %lld %lld", &size, &mtime,
                          &btime, &ctime), 4);
    EXPECT_EQ(info.last_write_time, mtime);
    EXPECT_EQ(info.creation_time, btime != 0 ? btime : ctime);
    EXPECT_EQ(info.size, size);
  }
  FileSystem::PathInfo info;
  FileSystem::QueryPathInfo(At("file").c_str(), &info);
  EXPECT_EQ(info.flags, 0u);
  FileSystem::QueryPathInfo(At("dir").c_str(), &info);
  EXPECT_EQ(info.flags, static_cast<uint32_t>(FileSystem::PathIsDirectory));
  FileSystem::QueryPathInfo(At("ro").c_str(), &info);
  EXPECT_EQ(info.flags, static_cast<uint32_t>(FileSystem::PathIsReadOnly));
  EXPECT_FALSE(FileSystem::QueryPathInfo(At("missing").c_str(), &info));
  EXPECT_FALSE(FileSystem::QueryPathInfo("", &info));
  EXPECT_EQ(FileSystem::SizeOfPath(At("file").c_str()), 5);
  EXPECT_EQ(FileSystem::SizeOfPath(At("missing").c_str()), -1);

  struct stat st;
  EXPECT_TRUE(FileSystem::StatPath(At("file").c_str(), &st));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_FALSE(FileSystem::StatPath("", &st));

  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(At("file").c_str(), "rb", nullptr);
  ASSERT_TRUE(FileSystem::StatStream(file.get(), &info));
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.flags, 0u);
}

TEST_F(FileSystemTest, EntryKindsFollowLinksExceptForTheLinkTest)
{
  Write("file", "x");
  fs::create_directory(At("dir"));
  fs::create_symlink(At("file"), At("link-file"));
  fs::create_directory_symlink(At("dir"), At("link-dir"));
  fs::create_symlink(At("gone"), At("link-broken"));

  struct Case { std::string name; bool directory, regular, link; };
  const Case cases[] = {
    {"file", false, true, false},
    {"dir", true, false, false},
    {"link-file", false, true, true},
    {"link-dir", true, false, true},
    {"link-broken", false, false, true},
    {"missing", false, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileSystem::IsDirectory(At(c.name).c_str()), c.directory);
    EXPECT_EQ(FileSystem::IsRegularFile(At(c.name).c_str()), c.regular);
    EXPECT_EQ(FileSystem::IsSymbolicLink(At(c.name).c_str()), c.link);
  }
  EXPECT_FALSE(FileSystem::IsDirectory(""));
  EXPECT_FALSE(FileSystem::IsRegularFile(""));

  EXPECT_TRUE(FileSystem::IsDirectoryEmpty(At("dir").c_str()));
  EXPECT_TRUE(FileSystem::IsDirectoryEmpty(At("missing").c_str()));
  Write("dir/.hidden", "");
  EXPECT_FALSE(FileSystem::IsDirectoryEmpty(At("dir").c_str()));
}

TEST_F(FileSystemTest, ReadingWithProgressReportsPiecesAndStopsWhenCancelled)
{
  const std::string bytes(1000, 'r');
  Write("data", bytes);
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(At("data").c_str(), "rb", nullptr);
  std::string dest(1000, '\0');

  RecordingProgress progress;
  Error error;
  EXPECT_EQ(FileSystem::ReadStreamWithProgress(file.get(), dest.data(), 1000, &progress, &error, 300), 1000u);
  EXPECT_EQ(dest, bytes);
  EXPECT_EQ(progress.step_count, 100u);
  EXPECT_EQ(progress.positions, (std::vector<uint32_t>{0, 30, 60, 90})); // the share done before each piece
  EXPECT_EQ(error.kind, Error::Kind::NoError);

  std::rewind(file.get());
  RecordingProgress ranged;
  EXPECT_EQ(FileSystem::ReadStreamWithProgressRange(file.get(), dest.data(), 1000, &ranged, 50, 70, &error, 500), 1000u);
  EXPECT_EQ(ranged.positions, (std::vector<uint32_t>{50, 60}));
  EXPECT_EQ(ranged.step_count, 0u);

  std::rewind(file.get());
  RecordingProgress cancelled(0);
  EXPECT_EQ(FileSystem::ReadStreamWithProgress(file.get(), dest.data(), 1000, &cancelled, &error, 300), 0u);
  EXPECT_EQ(error.kind, Error::Kind::NoError);
  RecordingProgress cancelled_later(2);
  EXPECT_EQ(FileSystem::ReadStreamWithProgress(file.get(), dest.data(), 1000, &cancelled_later, &error, 300), 600u);

  // Asking for more than the file holds reads what there is and reports the short read.
  std::rewind(file.get());
  std::string bigger(1500, '\0');
  EXPECT_EQ(FileSystem::ReadStreamWithProgress(file.get(), bigger.data(), 1500, nullptr, &error, 0), 1000u);
  EXPECT_EQ(error.description.rfind("fread() failed: errno ", 0), 0u);
}

TEST_F(FileSystemTest, MappedViewsShowTheFile)
{
  Write("data", "mapped bytes");
  const FileSystem::MappedView view = FileSystem::MapFileReadOnly(At("data").c_str());
  ASSERT_NE(view.base, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(view.base), view.size), "mapped bytes");
  FileSystem::UnmapFileView(view);

  Write("empty", "");
  EXPECT_EQ(FileSystem::MapFileReadOnly(At("empty").c_str()).base, nullptr);
  EXPECT_EQ(FileSystem::MapFileReadOnly(At("missing").c_str()).base, nullptr);
}

TEST_F(FileSystemTest, WritableViewsChangeTheFile)
{
  Write("data", "mapped bytes");
  const FileSystem::WritableMappedView view = FileSystem::MapFileReadWrite(At("data").c_str());
  ASSERT_NE(view.base, nullptr);
  ASSERT_EQ(view.size, 12u);
  static_cast<char*>(view.base)[0] = 'M';
  FileSystem::UnmapWritableFileView(view);
  EXPECT_EQ(FileSystem::LoadFileText(At("data").c_str()), "Mapped bytes");

  Write("empty", "");
  EXPECT_EQ(FileSystem::MapFileReadWrite(At("empty").c_str()).base, nullptr);
  EXPECT_EQ(FileSystem::MapFileReadWrite(At("missing").c_str()).base, nullptr);
  EXPECT_EQ(FileSystem::MapFileReadWrite(At("").c_str()).base, nullptr);
}

TEST_F(FileSystemTest, DirectoriesAreMadeLevelByLevel)
{
  Error error;
  EXPECT_TRUE(FileSystem::MakeDirectory(At("a/b/c").c_str(), true, &error)) << error.description;
  EXPECT_TRUE(FileSystem::IsDirectory(At("a/b/c").c_str()));
  EXPECT_TRUE(FileSystem::MakeDirectory(At("a/b/c").c_str(), false, &error));
  EXPECT_TRUE(FileSystem::MakeDirectory(At("x/y/").c_str(), true, &error));
  EXPECT_TRUE(FileSystem::IsDirectory(At("x/y").c_str()));

  Write("file", "");
  EXPECT_FALSE(FileSystem::MakeDirectory(At("file").c_str(), true, &error));
  EXPECT_EQ(error.description, ErrnoText("mkdir() failed: ", EEXIST));
  EXPECT_FALSE(FileSystem::MakeDirectory(At("p/q").c_str(), false, &error));
  EXPECT_EQ(error.description, ErrnoText("mkdir() failed: ", ENOENT));
  EXPECT_FALSE(FileSystem::MakeDirectory(At("file/sub/deeper").c_str(), true, &error));
  EXPECT_EQ(error.description, ErrnoText("mkdir() failed: ", ENOTDIR));
  EXPECT_FALSE(FileSystem::MakeDirectory("", true, &error));
  EXPECT_EQ(error.description, "Path is empty.");

  EXPECT_TRUE(FileSystem::EnsureDirectory(At("a").c_str(), false, &error));
  EXPECT_TRUE(FileSystem::EnsureDirectory(At("e/f").c_str(), true, &error));
  EXPECT_TRUE(FileSystem::IsDirectory(At("e/f").c_str()));
}

TEST_F(FileSystemTest, DeletingFilesLinksAndTrees)
{
  Write("file", "x");
  fs::create_directory(At("dir"));
  fs::create_directory_symlink(At("dir"), At("link-dir"));

  Error error;
  struct Case { std::string path; const char* expected; };
  const Case refused[] = {{"", "Path is empty."}, {At("missing"), "File does not exist."}, {At("dir"), "File does not exist."}};
  for (const Case& c : refused)
  {
    EXPECT_FALSE(FileSystem::DeleteFileAt(c.path.c_str(), &error));
    EXPECT_EQ(error.description, c.expected) << c.path;
  }
  EXPECT_TRUE(FileSystem::DeleteFileAt(At("file").c_str(), &error));
  EXPECT_FALSE(fs::exists(At("file")));

  // A link goes, its target stays.
  EXPECT_TRUE(FileSystem::DeleteLinkEntry(At("link-dir").c_str(), &error));
  EXPECT_FALSE(fs::is_symlink(At("link-dir")));
  EXPECT_TRUE(fs::is_directory(At("dir")));
  Write("dir/inside", "");
  EXPECT_FALSE(FileSystem::DeleteLinkEntry(At("dir").c_str(), &error));
  EXPECT_EQ(error.description, ErrnoText("rmdir() failed: ", ENOTEMPTY));
  EXPECT_FALSE(FileSystem::DeleteLinkEntry("", &error));
  EXPECT_EQ(error.description, "Invalid path.");
  EXPECT_FALSE(FileSystem::RemoveEmptyDirectory(At("dir").c_str()));

  // The tree goes with its hidden files and links, but nothing a link points to outside it.
  fs::create_directories(At("tree/a/b"));
  Write("tree/.hidden", "");
  Write("tree/a/b/f", "");
  fs::create_directory_symlink(At("dir"), At("tree/a/out"));
  fs::create_directory_symlink(At("tree"), At("tree/a/b/loop"));
  chmod(At("tree/a/b/f").c_str(), 0444);
  EXPECT_TRUE(FileSystem::DeleteDirectoryTree(At("tree").c_str()));
  EXPECT_FALSE(fs::exists(At("tree")));
  EXPECT_TRUE(fs::exists(At("dir/inside")));
  EXPECT_FALSE(FileSystem::DeleteDirectoryTree(At("missing").c_str()));

  // A link given as the tree goes, and the folder it leads to stays whole.
  fs::create_directory_symlink(At("dir"), At("root-link"));
  EXPECT_TRUE(FileSystem::DeleteDirectoryTree(At("root-link").c_str()));
  EXPECT_FALSE(fs::is_symlink(At("root-link")));
  EXPECT_TRUE(fs::exists(At("dir/inside")));
}

TEST_F(FileSystemTest, MovingReplacesTheDestinationAndCopyingAsksFirst)
{
  Write("from", "new");
  Write("to", "old");
  Error error;
  EXPECT_TRUE(FileSystem::MovePath(At("from").c_str(), At("to").c_str(), &error));
  EXPECT_EQ(Read("to"), "new");
  EXPECT_FALSE(fs::exists(At("from")));

  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  const std::string from = At("from"), to = At("to");
  const CapturedOutput output = CaptureOutput([&] { EXPECT_FALSE(FileSystem::MovePath(from.c_str(), to.c_str(), &error)); });
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
  EXPECT_EQ(error.description, ErrnoText("rename() failed: ", ENOENT));
  EXPECT_EQ(output.out, "\x1b[31m\x1b[1mrename('" + from + "', '" + to + "') failed: errno 2\x1b[0m\n");

  Write("copy-src", "copied");
  EXPECT_TRUE(FileSystem::CopyFileTo(At("copy-src").c_str(), At("copy-dst").c_str(), false));
  Write("copy-src", "again");
  EXPECT_FALSE(FileSystem::CopyFileTo(At("copy-src").c_str(), At("copy-dst").c_str(), false));
  EXPECT_EQ(Read("copy-dst"), "copied");
  EXPECT_TRUE(FileSystem::CopyFileTo(At("copy-src").c_str(), At("copy-dst").c_str(), true));
  EXPECT_EQ(Read("copy-dst"), "again");
}

TEST_F(FileSystemTest, ReplacementHelpersFollowLinksAndReportWhatFails)
{
  Write("file", "x");
  fs::create_symlink("file", At("link"));
  std::string target;
  ASSERT_TRUE(FileSystem::FinalLinkTarget(At("link").c_str(), &target, nullptr));
  EXPECT_EQ(target, At("file"));
  ASSERT_TRUE(FileSystem::FinalLinkTarget("plain-name", &target, nullptr));
  EXPECT_EQ(target, "plain-name");

  chmod(At("file").c_str(), 0640);
  FileSystem::OwnedFile copy = FileSystem::OpenOwnedStdioFile(At("copy").c_str(), "wb", nullptr);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(FileSystem::CopyPermissions(At("file").c_str(), copy.get(), nullptr));
  EXPECT_TRUE(FileSystem::CopyPermissions(At("missing").c_str(), copy.get(), nullptr));
  std::fputs("data", copy.get());
  EXPECT_TRUE(FileSystem::SyncStream(copy.get(), nullptr));
  EXPECT_EQ(Read("copy"), "data");
  EXPECT_EQ(fs::status(At("copy")).permissions(), fs::status(At("file")).permissions());

  Error error;
  EXPECT_TRUE(FileSystem::SyncDirectoryOf(At("file").c_str(), &error));
  EXPECT_TRUE(FileSystem::SyncDirectoryOf("name-in-the-current-folder", &error));
  EXPECT_FALSE(FileSystem::SyncDirectoryOf(At("missing/file").c_str(), &error));
  EXPECT_EQ(error.description, ErrnoText("open() failed: ", ENOENT));
}

// The answer is the attribute as lsattr reads it back: ext4 keeps it, tmpfs and overlay refuse it
// (the loop-mounted btrfs case is in the memory-card dialog's root tests).
TEST_F(FileSystemTest, CompressionFollowsTheFileSystemsAttribute)
{
  Write("file", "");
  const auto attribute = [this](const char* name) {
    std::FILE* pipe = popen(("lsattr -d '" + At(name) + "' 2>/dev/null").c_str(), "r");
    char flags[64] = {};
    const bool read = pipe && std::fscanf(pipe, "%63s", flags) == 1;
    if (pipe)
      pclose(pipe);
    return read && std::strchr(flags, 'c') != nullptr;
  };
  EXPECT_TRUE(FileSystem::SetCompressionFlag(At("file").c_str(), false));
  EXPECT_FALSE(attribute("file"));
  EXPECT_EQ(FileSystem::SetCompressionFlag(At("file").c_str(), true), attribute("file"));
  // Asking again for what holds answers as before; turning it off always succeeds.
  EXPECT_EQ(FileSystem::SetCompressionFlag(At("file").c_str(), true), attribute("file"));
  EXPECT_TRUE(FileSystem::SetCompressionFlag(At("file").c_str(), false));
  EXPECT_FALSE(attribute("file"));
  EXPECT_FALSE(FileSystem::SetCompressionFlag(At("missing").c_str(), false));
  EXPECT_FALSE(FileSystem::SetCompressionFlag("", false));
}

TEST_F(FileSystemTest, ProcessPlaces)
{
  EXPECT_EQ(FileSystem::QueryCurrentDirectory(), fs::current_path().string());
  EXPECT_EQ(FileSystem::ListDriveRoots(), std::vector<std::string>{"/"});
  EXPECT_EQ(FileSystem::ModulePath(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(FileSystemTest, FullPathsResolveLinksLikeRealpath)
{
  fs::create_directories(At("real/dir"));
  fs::create_directory_symlink(At("real"), At("link"));
  fs::create_symlink("real/dir", At("relative-link"));
  const fs::path old_cwd = fs::current_path();
  fs::current_path(m_root);
  for (const char* path : {"link/dir/missing/x", "relative-link", "real", "missing/link", "link//dir/"})
  {
    SCOPED_TRACE(path);
    std::string expected = Run(std::string("realpath -m '") + path + "'");
    expected.pop_back(); // the line feed
    EXPECT_EQ(Path::ResolveFullPath(path), expected);
    EXPECT_EQ(Path::ResolveFullPath(At(path)), expected);
  }
  fs::current_path(old_cwd);
  EXPECT_EQ(Path::ResolveFullPath("/"), "/");
}

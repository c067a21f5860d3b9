#include "common/DynamicLibrary.h"
#include "common/Error.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

TEST(DynamicLibrary, VersionedNamesFollowTheSharedObjectScheme)
{
  struct Case { const char* name; int major, minor; const char* expected; };
  const Case cases[] = {
    {"vulkan", 1, -1, "libvulkan.so.1"},
    {"vulkan", -1, -1, "libvulkan.so"},
    {"avcodec", 59, 3, "libavcodec.so.59"},
    {"avcodec", 0, 0, "libavcodec.so.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DynamicLibraryHandle::VersionedFileName(c.name, c.major, c.minor), c.expected);
}

TEST(DynamicLibrary, LoadsAndFindsFunctions)
{
  DynamicLibraryHandle library;
  Error error;
  ASSERT_TRUE(library.Load(DynamicLibraryHandle::VersionedFileName("m", 6, -1).c_str(), &error)) << error.description;
  using Cos = double (*)(double);
  const auto cos_fn = reinterpret_cast<Cos>(library.FindSymbol("cos"));
  ASSERT_NE(cos_fn, nullptr);
  EXPECT_DOUBLE_EQ(cos_fn(0.0), 1.0);
  EXPECT_EQ(library.FindSymbol("no_such_symbol_here"), nullptr);

  DynamicLibraryHandle moved(std::move(library));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());
  moved.Unload();
  EXPECT_FALSE(moved.IsLoaded());
  EXPECT_EQ(moved.FindSymbol("cos"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryReportsTheLoadersReason)
{
  DynamicLibraryHandle library;
  Error error;
  EXPECT_FALSE(library.Load("libvemux-missing.so.7", &error));
  EXPECT_FALSE(library.IsLoaded());

  // The reason is the loader's own text, as a direct dlopen reports it.
  ASSERT_EQ(dlopen("libvemux-missing.so.7", RTLD_NOW), nullptr);
  const std::string reason = dlerror();
  EXPECT_EQ(error.description, "Loading libvemux-missing.so.7 failed: " + reason);
  EXPECT_NE(reason.find("No such file"), std::string::npos);
  EXPECT_FALSE(library.Load("libvemux-missing.so.7", nullptr));
}

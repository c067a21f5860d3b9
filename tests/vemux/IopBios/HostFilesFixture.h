// A host folder served as "host:": a scratch folder holding the root (the boot ELF, a data file,
// a nested folder with names in mixed case and with spaces, an empty folder) and, beside the
// root, a sentinel file that no guest call may reach.
#pragma once

#include "IopBiosTestSupport.h"
#include "IopTestMachine.h"
#include "ScratchFiles.h"

#include "vemux/IopBios/IopBiosLinks.h"

#include <string>

inline constexpr uint32_t kGuestPath = 0x8000;
inline constexpr uint32_t kGuestBuffer = 0x20000;
inline constexpr char kSentinelText[] = "sentinel";

class BootPathLinks final : public IopBiosLinks
{
public:
  const std::string& HostElfBootPath() override { return boot; }
  std::string boot;
};

class HostFilesTest : public IopTest
{
protected:
  void SetUp() override;
  void TearDown() override;

  std::string Root() const { return scratch.File("root"); }
  std::string InRoot(const std::string& name) const { return Root() + "/" + name; }
  // The sentinel beside the root is still there, unchanged, and nothing else appeared beside it.
  void ExpectOutsideUntouched() const;

  // Guest calls with the path placed in IOP memory.
  HookAnswer PathHook(IopHleHook hook, const std::string& path, uint32_t a1 = 0, uint32_t a2 = 0);
  int32_t Open(const std::string& path, uint32_t flags = 1);

  ScratchDir scratch;
  BootPathLinks links;
};

#include "GSFreezeMarker.h"
#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/SIO/Sio0.h"
#include "vemux/SIO/Sio2.h"
#include "vemux/USB/USBHost.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint64_t kSavedMarker = 0x1111;
constexpr uint64_t kLaterMarker = 0x2222;
constexpr uint32_t kResetVector = 0xBFC00000;

uint64_t MarkerRegister()
{
  return eeCpuRegs.gpr[8].Low();
}

void SetMarkerRegister(uint64_t value)
{
  eeCpuRegs.gpr[8] = u128::From64(value);
}

// A booted synthetic BIOS that has run a little, saved uncompressed with a marker in t0, then
// marked again; the hostile archives are derived from that state by the generator script.
class StateArchive : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    Base().SetIntValue("EmuCore", "SavestateCompressionType", 0);
    // The machine is stepped an instruction at a time, which only the interpreter does.
    Base().SetBoolValue("EmuCore/CPU/Recompiler", "EnableEE", false);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
    mtgs.on_freeze = FreezeGsMarker;
    VMBootParameters params;
    params.start_unlimited = true;
    ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
    for (int i = 0; i < 5000; ++i)
      activeEeCpu->Step();
    saved_pc = eeCpuRegs.pc;
    ASSERT_NE(saved_pc, kResetVector);
    SetMarkerRegister(kSavedMarker);
    good = Scratch("good.kvs");
    VMManager::SaveStateToFile(good, -1, false, false,
                               [](const std::string& message) { ADD_FAILURE() << "save failed: " << message; });
    SetMarkerRegister(kLaterMarker);
  }

  void TearDown() override
  {
    VMManager::Shutdown(false);
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  // Made once, from the first test's state: every test's machine boots and saves the same way.
  std::string MakeHostileStates()
  {
    static ScratchDir folder;
    static bool made = false;
    const std::string out = (folder.path() / "hostile").string();
    if (!made)
    {
      std::filesystem::copy_file(good, folder.File("good.kvs"));
      const std::string command =
          fmt::format("/usr/bin/python3 '{}' '{}' '{}'", HOSTILE_STATE_SCRIPT, folder.File("good.kvs"), out);
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      made = true;
    }
    return out;
  }

  EeGSThreadLinks mtgs;
  GSThreadLifecycleLinks gs_links;
  std::string good;
  uint32_t saved_pc = 0;
};

enum class Outcome
{
  Loaded,
  Untouched,
  Reset,
};

struct LoadCase
{
  const char* file;
  Outcome outcome;
  const char* message;
};

const LoadCase kLoadCases[] = {
  {"../good.kvs", Outcome::Loaded, ""},
  // Achievements have nothing to save, so that entry is in none of these archives.
  {"zstd-gs.kvs", Outcome::Loaded, ""},
  {"before-serial-ports.kvs", Outcome::Loaded, ""},
  {"before-iop-timer-cycles.kvs", Outcome::Loaded, ""},
  {"version-4-bytes.kvs", Outcome::Loaded, ""},
  {"short-ee-memory.kvs", Outcome::Loaded, ""},
  {"spu2-name-only.kvs", Outcome::Loaded, ""},
  {"missing-pad.kvs", Outcome::Untouched, "Some required components were not found or are incomplete."},
  {"missing-version.kvs", Outcome::Untouched, "Savestate file does not contain version indicator."},
  {"version-2-bytes.kvs", Outcome::Untouched, "Savestate file does not contain version indicator."},
  {"not-a-zip.kvs", Outcome::Untouched, "Savestate zip error: Not a zip archive"},
  {"absent.kvs", Outcome::Untouched, "Savestate file does not exist."},
  {"bad-deflate-ee-memory.kvs", Outcome::Reset, "Save state corruption in eeMemory.bin."},
  {"bad-zstd-gs.kvs", Outcome::Reset, "Save state corruption in GS.bin."},
  {"short-spu2.kvs", Outcome::Reset, "Save state corruption in SPU2.bin."},
};

void ExpectOutcome(Outcome outcome, uint32_t saved_pc)
{
  switch (outcome)
  {
    case Outcome::Loaded:
      EXPECT_EQ(MarkerRegister(), kSavedMarker);
      EXPECT_EQ(eeCpuRegs.pc, saved_pc);
      break;
    case Outcome::Untouched:
      EXPECT_EQ(MarkerRegister(), kLaterMarker);
      break;
    case Outcome::Reset:
      EXPECT_EQ(MarkerRegister(), 0u);
      EXPECT_EQ(eeCpuRegs.pc, kResetVector);
      break;
  }
}

} // namespace

TEST_F(StateArchive, DamagedArchivesLoadWarnRefuseOrResetAsTheirDamageRequires)
{
  const std::string hostile = MakeHostileStates();
  for (const LoadCase& c : kLoadCases)
  {
    SCOPED_TRACE(c.file);
    LogCapture log;
    SetMarkerRegister(kLaterMarker);
    Error error;
    const bool loaded = SaveState::LoadFromArchive(hostile + "/" + c.file, &error);
    EXPECT_EQ(loaded, c.outcome == Outcome::Loaded);
    EXPECT_EQ(error.description, c.message);
    ExpectOutcome(c.outcome, saved_pc);
    if (std::string(c.file) == "short-ee-memory.kvs")
    {
      EXPECT_NE(log.Text().find(" 'eeMemory.bin' is incomplete (expected 0x2000000 bytes, loading only 0x100000 bytes)"),
                std::string::npos);
    }
    if (std::string(c.file) == "missing-pad.kvs")
    {
      EXPECT_NE(log.Text().find(" ... not found 'PAD.bin'!"), std::string::npos);
    }
  }
}

TEST_F(StateArchive, ANewerVersionNamesBothVersionTextsAndLeavesTheMachine)
{
  Error error;
  EXPECT_FALSE(SaveState::LoadFromArchive(MakeHostileStates() + "/version-next.kvs", &error));
  EXPECT_NE(error.description.find(fmt::format("This save state was created with VEMUX version v9.9.9. It is no "
                                               "longer compatible with your current VEMUX version {}.",
                                               kBuildVersion)),
            std::string::npos)
    << error.description;
  EXPECT_NE(error.description.find("\n\n"), std::string::npos);
  ExpectOutcome(Outcome::Untouched, saved_pc);
}

TEST_F(StateArchive, InternalStructuresCutAtAnySectionResetTheMachine)
{
  const std::string hostile = MakeHostileStates();
  std::ifstream cuts(hostile + "/internals-cuts.txt");
  size_t count = 0;
  for (std::string cut; std::getline(cuts, cut);)
  {
    SCOPED_TRACE(cut);
    SetMarkerRegister(kLaterMarker);
    Error error;
    EXPECT_FALSE(SaveState::LoadFromArchive(hostile + "/internals-cut-" + cut + ".kvs", &error));
    EXPECT_EQ(error.description, "Save state corruption in internal structures.");
    ExpectOutcome(Outcome::Reset, saved_pc);
    ++count;
  }
  EXPECT_GT(count, 10u);
}

struct PreviewCase
{
  const char* file;
  bool ok;
  uint32_t width;
  uint32_t height;
  uint32_t pixel;
};

const PreviewCase kPreviewCases[] = {
  // The GS fakes capture green; the writer makes every alpha 255.
  {"../good.kvs", true, 640, 480, 0xFF00FF00u},
  {"png-rgb.kvs", true, 8, 4, 0xFF1EC80Au},
  {"png-transparent.kvs", true, 8, 4, 0xFF3C3228u},
  // Grey and palette pictures are accepted but their pixels are left as they are.
  {"png-grey.kvs", true, 8, 4, 0},
  {"png-palette.kvs", true, 8, 4, 0},
  // Refused before any pixel buffer is made: another bit depth, or a picture above 4096 x 4096.
  {"png-rgba16.kvs", false, 0, 0, 0},
  {"png-huge.kvs", false, 0, 0, 0},
  {"missing-pad.kvs", true, 640, 480, 0xFF00FF00u},
  {"not-a-zip.kvs", false, 0, 0, 0},
};

TEST_F(StateArchive, PreviewsDecodeOpaqueOrAreRefused)
{
  const std::string hostile = MakeHostileStates();
  for (const PreviewCase& c : kPreviewCases)
  {
    SCOPED_TRACE(c.file);
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(SaveState::ReadScreenshotFromFile(hostile + "/" + c.file, &width, &height, &pixels), c.ok);
    if (!c.ok)
    {
      EXPECT_TRUE(pixels.empty());
      continue;
    }
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    ASSERT_EQ(pixels.size(), size_t{c.width} * c.height);
    for (uint32_t pixel : pixels)
      ASSERT_EQ(pixel, c.pixel);
  }
}

TEST_F(StateArchive, AStateWithoutPreviewIsCompleteAndLoads)
{
  mtgs.capture_fails = true;
  SetMarkerRegister(kSavedMarker);
  const std::string path = Scratch("no-preview.kvs");
  VMManager::SaveStateToFile(path, -1, false, false,
                             [](const std::string& message) { ADD_FAILURE() << "save failed: " << message; });
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  EXPECT_FALSE(SaveState::ReadScreenshotFromFile(path, &width, &height, &pixels));
  Error error;
  SetMarkerRegister(kLaterMarker);
  EXPECT_TRUE(SaveState::LoadFromArchive(path, &error)) << error.description;
  ExpectOutcome(Outcome::Loaded, saved_pc);
}

namespace {

// A StateWrapper marker as a stream holds it: the u32 length, then the text.
std::string Marker(const std::string& text)
{
  const uint32_t length = static_cast<uint32_t>(text.size());
  return std::string(reinterpret_cast<const char*>(&length), sizeof(length)) + text;
}

std::string EntryBytes(const StateArchiveImage& image, const char* name)
{
  for (const StateArchiveEntry& entry : image.entries)
  {
    if (entry.name == name)
      return std::string(reinterpret_cast<const char*>(image.data.data()) + entry.data_offset, entry.data_size);
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

constexpr uint32_t kHccaAddress = 0x1F801618;

// What a guest leaves in the serial ports and the USB controller, and what a load restores.
void SetPortRegisters(uint32_t send3, uint16_t baud, uint32_t hcca)
{
  g_Sio2.WriteRegister(0x20C, send3);
  g_Sio0.WriteBaud(baud);
  USB::WriteOhciRegister(kHccaAddress, hcca);
}

std::string PortRegisters()
{
  return fmt::format("send3[3]={:x} baud={:x} hcca={:x}", g_Sio2.send3[3], g_Sio0.ReadBaud(),
                     USB::ReadOhciRegister(kHccaAddress));
}

struct PortsLoadCase
{
  const char* file;
  const char* registers;
};

const PortsLoadCase kPortsLoadCases[] = {
  {"ports.kvs", "send3[3]=501 baud=88 hcca=1000"},
  // Without their sections the ports and the controller load as reset.
  {"before-serial-ports.kvs", "send3[3]=0 baud=0 hcca=0"},
};

} // namespace

// The serial ports' block holds the "Sio0", "Sio2" and two "Multitap" sections in this order and
// the "USB.bin" entry the "USB" marker; a load restores them, or resets them for a state written
// before they were saved, and force-ejects the memory cards either way.
TEST_F(StateArchive, SerialPortsAndUsbAreSavedAndALoadForceEjectsTheCards)
{
  // The recording links stand in for the host's opening: the test opens it.
  ASSERT_TRUE(USB::OpenHost());
  SetPortRegisters(0x501, 0x88, 0x1000);
  Error error;
  std::unique_ptr<StateArchiveImage> image = SaveState::CaptureMachineState(&error);
  ASSERT_TRUE(image) << error.description;
  const std::string internals = EntryBytes(*image, SaveState::kInternalStructuresEntryName);
  const size_t sio0 = internals.find(Marker("Sio0"));
  const size_t sio2 = internals.find(Marker("Sio2"), sio0);
  const size_t multitap0 = internals.find(Marker("Multitap"), sio2);
  const size_t multitap1 = internals.find(Marker("Multitap"), multitap0 + 1);
  EXPECT_NE(sio0, std::string::npos);
  EXPECT_NE(sio2, std::string::npos);
  EXPECT_NE(multitap0, std::string::npos);
  EXPECT_NE(multitap1, std::string::npos);
  EXPECT_EQ(EntryBytes(*image, "USB.bin").substr(0, 7), Marker("USB"));
  const std::string saved = Scratch("ports.kvs");
  ASSERT_TRUE(SaveState::WriteArchive(std::move(image), nullptr, saved, &error)) << error.description;
  const std::string hostile = MakeHostileStates();

  for (const PortsLoadCase& c : kPortsLoadCases)
  {
    SCOPED_TRACE(c.file);
    SetPortRegisters(0x777, 0x55, 0x2000);
    ImGuiManager::Internal::TakePostedOSDMessages();
    const std::string path = std::string(c.file) == "ports.kvs" ? saved : hostile + "/" + c.file;
    ASSERT_TRUE(SaveState::LoadFromArchive(path, &error)) << error.description;
    EXPECT_EQ(PortRegisters(), c.registers);
    std::string messages;
    for (const ImGuiManager::Internal::OsdMessageEntry& entry : ImGuiManager::Internal::TakePostedOSDMessages())
      messages += entry.text + "\n";
    EXPECT_NE(messages.find("Force ejecting all Memory Cards. Reinserting in 1 second."), std::string::npos)
      << messages;
  }
  USB::CloseHost();
}

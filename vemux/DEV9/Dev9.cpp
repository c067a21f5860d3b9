#include "vemux/DEV9/Dev9.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9IopLinks.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Eeprom.h"
#include "vemux/DEV9/Flash.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/Smap.h"

#include <type_traits>

Dev9State dev9;
bool dev9Opened = false;
std::atomic<bool> fireIntR{false};

namespace {

static_assert(std::is_trivially_copyable_v<Dev9Registers>);

// Opens the image on the drive, turning the disk off when it fails.
void OpenHddImage(const std::string& path)
{
  if (dev9.ata->Open(path) != 0)
    g_emulator_config.DEV9.HddEnable = false;
}

} // namespace

int32_t DEV9init()
{
  LogInfo("DEV9: DEV9init");
  dev9.ata.reset();
  std::memset(static_cast<Dev9Registers*>(&dev9), 0, sizeof(Dev9Registers));
  dev9.ata = MakeAtaDevice();
  LogInfo("DEV9: DEV9init2");
  LogInfo("DEV9: DEV9init3");
  FlashInit();
  EepromOpenImage();
  SmapInit();
  LogInfo("DEV9: DEV9init ok");
  return 0;
}

void DEV9shutdown()
{
  LogInfo("DEV9: DEV9shutdown");
  dev9.ata.reset();
}

int32_t DEV9open()
{
  LogInfo("DEV9: DEV9open");
  const std::string hddPath = GetHddPath();
  if (g_emulator_config.DEV9.HddEnable)
    OpenHddImage(hddPath);
  if (g_emulator_config.DEV9.EthEnable)
    StartNetAdapter();
  dev9Opened = true;
  return 0;
}

void DEV9close()
{
  LogInfo("DEV9: DEV9close");
  dev9.dmaIopPointer = nullptr;
  dev9.ata->Close();
  StopNetAdapter();
  dev9Opened = false;
}

void DEV9ApplySettings(const VemuxConfig& old)
{
  if (!dev9Opened)
    return;
  ReconfigureNetAdapter(old);

  const std::string hddPath = GetHddPath();
  const bool wasEnabled = old.DEV9.HddEnable;
  if (!g_emulator_config.DEV9.HddEnable)
  {
    if (wasEnabled)
      dev9.ata->Close();
  }
  else if (!wasEnabled)
  {
    OpenHddImage(hddPath);
  }
  else if (g_emulator_config.DEV9.HddFile != old.DEV9.HddFile)
  {
    dev9.ata->Close();
    OpenHddImage(hddPath);
  }
}

bool Dev9Enabled()
{
  return g_emulator_config.DEV9.EthEnable || g_emulator_config.DEV9.HddEnable;
}

bool DEV9IrqPending()
{
  return (dev9.irqCause & dev9.irqMask) != 0;
}

void DEV9RaiseIrq(uint16_t cause, int32_t cycles)
{
  dev9.irqCause |= cause;
  Dev9::ScheduleIopEvent(cycles < 1 ? 1 : static_cast<uint32_t>(cycles));
}

void DEV9CatchUp(uint32_t cycles)
{
  SmapCatchUp();
  dev9.ata->Async(cycles);
}

std::string GetHddPath()
{
  VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  std::string path = options.HddFile;
  if (path.empty())
    options.HddEnable = false;
  if (!Path::HasAbsoluteRoot(path))
    path = Path::Join(EmuFolders::Settings, path);
  return path;
}

#include "vemux/SIO/MemoryCardServices.h"

#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/SIO/MemoryCardSlots.h"
#include "vemux/SIO/PadSlots.h"

namespace {

uint32_t s_reinsertFrames[kMemoryCardSlotCount] = {};
uint32_t s_framesSinceWrite = 0;

constexpr const char* kEjectMessageKey = "AutoMcdEject";
constexpr float kEjectMessageSeconds = 5.0f;

// The on-screen layer logs what it posts.
void PostEjectMessage(const char* text)
{
  ImGuiManager::QueueKeyedOSDMessage(kEjectMessageKey, text, kEjectMessageSeconds);
}

} // namespace

void mcdAutoEjectSlot(uint32_t port, uint32_t slot)
{
  const uint32_t index = PortSlotToPadIndex(port, slot);
  if (index < kMemoryCardSlotCount && s_reinsertFrames[index] == 0)
    s_reinsertFrames[index] = kMemoryCardReinsertFrames;
}

void mcdAutoEjectVSync()
{
  bool reinserted = false;
  for (uint32_t& frames : s_reinsertFrames)
  {
    if (frames != 0 && --frames == 0)
      reinserted = true;
  }
  // Cards ejected together come back with one message.
  if (reinserted)
    PostEjectMessage("Memory Cards reinserted.");
}

void mcdBusyTickVSync()
{
  if (s_framesSinceWrite < kMemoryCardReminderFrames)
    s_framesSinceWrite++;
}

void mcdCancelAutoEject()
{
  for (uint32_t& frames : s_reinsertFrames)
    frames = 0;
}

void mcdForceEjectAll()
{
  for (uint32_t& frames : s_reinsertFrames)
    frames = kMemoryCardReinsertFrames;
  PostEjectMessage("Force ejecting all Memory Cards. Reinserting in 1 second.");
}

void mcdSaveStateReminder()
{
  if (s_framesSinceWrite < kMemoryCardReminderFrames)
    return;
  ImGuiManager::QueueKeyedOSDMessage(
    "MemcardBusy",
    "The virtual console hasn't saved to your memory card in quite some time. Save states should not be used in "
    "place of in-game saves.",
    5.0f);
}

// No card protocol is emulated: the guest never writes a card, so the write-activity countdown
// never runs.
bool IsMemoryCardBusy()
{
  return false;
}

void ClearMemoryCardBusy()
{
  s_framesSinceWrite = 0;
}

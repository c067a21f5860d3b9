#include "vemux/Input/ControllerTypes.h"
#include "vemux/SIO/MemoryCardSlots.h"
#include "vemux/SIO/PadSlots.h"
#include "vemux/USB/USBDeviceTypes.h"

#include <gtest/gtest.h>

#include <string>

TEST(MemoryCardSlots, NamesPortsAndSubSlots)
{
  struct Case
  {
    uint32_t slot;
    const char* file;
    uint32_t port, sub_slot;
    bool multitap;
  };
  const Case cases[] = {
    {0, "Mcd001.ps2", 0, 0, false},
    {1, "Mcd002.ps2", 1, 0, false},
    {2, "Mcd-Multitap1-Slot02.ps2", 0, 1, true},
    {3, "Mcd-Multitap1-Slot03.ps2", 0, 2, true},
    {4, "Mcd-Multitap1-Slot04.ps2", 0, 3, true},
    {5, "Mcd-Multitap2-Slot02.ps2", 1, 1, true},
    {6, "Mcd-Multitap2-Slot03.ps2", 1, 2, true},
    {7, "Mcd-Multitap2-Slot04.ps2", 1, 3, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(DefaultMemoryCardFileName(c.slot), c.file);
    EXPECT_EQ(MemoryCardSlotPort(c.slot), c.port);
    EXPECT_EQ(MemoryCardSlotSubSlot(c.slot), c.sub_slot);
    EXPECT_EQ(IsMultitapPadIndex(c.slot), c.multitap);
    EXPECT_EQ(PadIndexToPortSlot(c.slot), std::make_pair(c.port, c.sub_slot));
    EXPECT_EQ(PortSlotToPadIndex(c.port, c.sub_slot), c.slot);
  }
  EXPECT_EQ(MemoryCardSlotPort(8), 0u);
  EXPECT_EQ(MemoryCardSlotSubSlot(4000000000u), 0u);
}

TEST(ControllerTypes, NamesAndNumbersRoundTrip)
{
  const char* const names[] = {"None", "DualShock2", "Guitar", "Jogcon", "NeGcon", "Popn"};
  for (uint32_t type = 0; type < std::size(names); type++)
  {
    SCOPED_TRACE(type);
    const ControllerTypeInfo* info = Pad::InfoForType(type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, type);
    EXPECT_STREQ(info->name, names[type]);
    EXPECT_EQ(Pad::InfoForName(names[type]), info);
  }
  EXPECT_EQ(Pad::InfoForType(6), nullptr);
  EXPECT_EQ(Pad::InfoForType(256), nullptr);
  for (const char* unknown : {"dualshock2", "DualShock", "DualShock22", "", "None "})
    EXPECT_EQ(Pad::InfoForName(unknown), nullptr) << unknown;
  EXPECT_EQ(Pad::ConfigSectionName(0), "Pad1");
  EXPECT_EQ(Pad::ConfigSectionName(7), "Pad8");
}

TEST(USBDeviceTypes, RegisteredNamesAndNumbersRoundTrip)
{
  EXPECT_EQ(USB::ConfigSectionName(0), "USB1");
  EXPECT_EQ(USB::ConfigSectionName(1), "USB2");
  EXPECT_STREQ(USB::DeviceTypeName(-1), "None");
  EXPECT_EQ(USB::DeviceTypeFromName("None"), -1);

  const int32_t keyboard = USB::RegisterDeviceType("TablesTestKeyboard");
  const int32_t camera = USB::RegisterDeviceType("TablesTestCamera");
  EXPECT_GE(keyboard, 0);
  EXPECT_EQ(camera, keyboard + 1);
  EXPECT_EQ(USB::RegisterDeviceType("TablesTestKeyboard"), keyboard);
  EXPECT_STREQ(USB::DeviceTypeName(keyboard), "TablesTestKeyboard");
  EXPECT_STREQ(USB::DeviceTypeName(camera), "TablesTestCamera");
  EXPECT_EQ(USB::DeviceTypeFromName("TablesTestCamera"), camera);
  EXPECT_EQ(USB::DeviceTypeFromName("tablestestcamera"), -1);
  EXPECT_STREQ(USB::DeviceTypeName(camera + 1000), "None");
}

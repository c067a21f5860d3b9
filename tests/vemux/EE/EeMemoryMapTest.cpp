// The EE memory map as eeResetMemory lays it out: a table of addresses, widths and RAM modes with
// the target each reaches (RAM, ROM, the null set, a TLB miss, a device window with the address
// it receives), the registration order of the accessor sets, the device windows' own rules (IOP
// word order, VU memories, DVE commands, DEV9 logging, misses in interpreter mode) and the RAM
// mode in save states.
#include "EeMemoryFixture.h"

#include "common/Jmpctx.h"
#include "common/LogRecorder.h"
#include "vemux/EE/EeDve.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/State/SaveState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

u128 ReadAt(uint32_t address, int width)
{
  switch (width)
  {
    case 8: return u128::From64(vtlbRead8(address));
    case 16: return u128::From64(vtlbRead16(address));
    case 32: return u128::From64(vtlbRead32(address));
    case 64: return u128::From64(vtlbRead64(address));
    default: return vtlbRead128(address);
  }
}

void WriteAt(uint32_t address, int width, const u128& value)
{
  switch (width)
  {
    case 8: vtlbWrite8(address, static_cast<uint8_t>(value.u64[0])); break;
    case 16: vtlbWrite16(address, static_cast<uint16_t>(value.u64[0])); break;
    case 32: vtlbWrite32(address, static_cast<uint32_t>(value.u64[0])); break;
    case 64: vtlbWrite64(address, value.u64[0]); break;
    default: vtlbWrite128(address, &value); break;
  }
}

// The low `width` bits of a value.
u128 Cut(const u128& value, int width)
{
  u128 cut = u128::From64(0);
  std::memcpy(&cut, &value, width / 8);
  return cut;
}

constexpr u128 kPattern = u128::From64(0x8877665544332211ull, 0xFFEEDDCCBBAA9900ull);

enum class Target
{
  Ram,
  Rom,
  Rom1,
  Rom2,
  Null,
  Zero,
  Unmapped,
  TlbMiss,
  Device,
  IopHardwareMemory,
  Vu1Data,
};

struct MapRow
{
  const char* what;
  uint32_t address;
  int width;
  bool extended;
  Target target;
  // The offset into the area for memory targets; BadVAddr for a window's miss; the device's address.
  uint32_t where;
  const char* device_read;
};

const MapRow kMapRows[] = {
  {"low RAM", 0x00001000, 32, false, Target::Ram, 0x1000, ""},
  {"kseg0 RAM", 0x80001008, 64, false, Target::Ram, 0x1008, ""},
  {"kseg1 RAM at its last quadword", 0xA1FFFFF0, 128, false, Target::Ram, 0x1FFFFF0, ""},
  {"32 MiB: 0x02000000 is the null set", 0x02000000, 32, false, Target::Null, 0, ""},
  {"128 MiB: 0x02000000 is RAM", 0x02000000, 32, true, Target::Ram, 0x2000000, ""},
  {"128 MiB: the last word of RAM", 0x87FFFFFC, 32, true, Target::Ram, 0x7FFFFFC, ""},
  {"128 MiB: the null set after RAM", 0x08000000, 16, true, Target::Null, 0, ""},
  {"the null set just below the hardware window", 0x0FFFFFF8, 64, false, Target::Null, 0, ""},
  {"ROM", 0xBFC00100, 32, false, Target::Rom, 0x100, ""},
  {"ROM1", 0xBE000010, 16, false, Target::Rom1, 0x10, ""},
  {"ROM2", 0x9E7FFFFF, 8, false, Target::Rom2, 0x3FFFFF, ""},
  {"0x20000000 is unmapped", 0x20000000, 32, false, Target::Unmapped, 0x20000000, ""},
  {"0x7FFFFFFC is unmapped", 0x7FFFFFFC, 32, false, Target::Unmapped, 0x7FFFFFFC, ""},
  {"the scratchpad range waits for the TLB", 0x70000000, 128, false, Target::Unmapped, 0x70000000, ""},
  {"kseg2 is unmapped", 0xC0000000, 8, false, Target::Unmapped, 0xC0000000, ""},
  {"IOP window word 4 is IOP address 4", 0xBC000004, 32, false, Target::Device, 4, "IopRead32 4"},
  {"IOP window byte", 0x1C123457, 8, false, Target::Device, 0x123457, "IopRead8 123457"},
  {"IOP window halfword", 0x9C0000F2, 16, false, Target::Device, 0xF2, "IopRead16 f2"},
  {"DEV9 window word", 0xB4000010, 32, false, Target::Device, 0x10000010, "Dev9Read32 10000010"},
  {"DEV9 window byte", 0xB4000013, 8, false, Target::Device, 0x10000013, "Dev9Read8 10000013"},
  {"DEV9 window doubleword misses", 0xB4000010, 64, false, Target::TlbMiss, 0x14000010, ""},
  {"SPU2 window", 0xBF000100, 16, false, Target::Device, 0x1F000100, "Spu2Read 1f000100"},
  {"SPU2 second window", 0xBF900400, 16, false, Target::Device, 0x1F900400, "Spu2Read 1f900400"},
  {"SPU2 word misses", 0xBF000100, 32, false, Target::TlbMiss, 0x1F000100, ""},
  {"CDVD register 5", 0xBF402005, 8, false, Target::Device, 5, "CdvdRead 5"},
  {"CDVD halfword misses", 0xBF402004, 16, false, Target::TlbMiss, 0x1F402004, ""},
  {"zero window halfword", 0xB8000002, 16, false, Target::Zero, 0, ""},
  {"zero window word misses", 0xB8000000, 32, false, Target::TlbMiss, 0x18000000, ""},
  {"DVE word misses", 0xBA000000, 32, false, Target::TlbMiss, 0x1A000000, ""},
  {"IOP hardware page 1", 0xBF801070, 32, false, Target::Device, 0x1F801070, "IopPage1Read32 1f801070"},
  {"IOP hardware page 3", 0xBF803000, 8, false, Target::Device, 0x1F803000, "IopPage3Read8 1f803000"},
  {"IOP hardware page 8", 0xBF808240, 16, false, Target::Device, 0x1F808240, "IopPage8Read16 1f808240"},
  {"IOP hardware memory", 0xBF802010, 32, false, Target::IopHardwareMemory, 0x2010, ""},
  {"IOP hardware memory's second page", 0xBF80F00E, 16, false, Target::IopHardwareMemory, 0xF00E, ""},
  {"IOP hardware doubleword misses", 0xBF802010, 64, false, Target::TlbMiss, 0x1F802010, ""},
  {"VU1 data memory", 0xB100C010, 32, false, Target::Vu1Data, 0x10, ""},
};

class EeMemoryMapTest : public EeMemoryTest
{
protected:
  uint8_t* HostOf(const MapRow& row)
  {
    switch (row.target)
    {
      case Target::Ram: return eeMemBase + row.where;
      case Target::Rom: return eeMemBase + kEeRomOffset + row.where;
      case Target::Rom1: return eeMemBase + kEeRom1Offset + row.where;
      case Target::Rom2: return eeMemBase + kEeRom2Offset + row.where;
      case Target::IopHardwareMemory: return devices.iop_hardware + row.where;
      case Target::Vu1Data: return vuMemory(kVu1DataOffset) + row.where;
      default: return nullptr;
    }
  }
};

TEST_F(EeMemoryMapTest, EachAddressReachesItsTarget)
{
  for (const MapRow& row : kMapRows)
  {
    SCOPED_TRACE(row.what);
    ResetMemory(row.extended);
    eeCpuRegs.cop0[Cop0::Cause] = 0;
    eeCpuRegs.cop0[Cop0::BadVAddr] = 0;
    const u128 value = Cut(kPattern, row.width);
    switch (row.target)
    {
      case Target::Null:
      case Target::Zero:
        WriteAt(row.address, row.width, value);
        EXPECT_EQ(ReadAt(row.address, row.width), u128::From64(0));
        EXPECT_TRUE(log.empty());
        break;
      case Target::Unmapped:
        // The TLB-miss id's own behaviour is the virtual TLB's.
        EXPECT_EQ(vtlbVirtualMap[row.address >> kVtlbPageShift], kVtlbHandlerEntry + kVtlbTlbMissId);
        break;
      case Target::TlbMiss:
        // A window at a width it does not serve raises the miss whichever provider runs.
        EXPECT_EQ(ReadAt(row.address, row.width), u128::From64(0));
        EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause] & 0x7C, kEeExceptionTlbLoad);
        EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], row.where);
        eeCpuRegs.cop0[Cop0::Status] = 0;
        WriteAt(row.address, row.width, value);
        EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause] & 0x7C, kEeExceptionTlbStore);
        EXPECT_TRUE(log.empty());
        break;
      case Target::Device:
      {
        const u128 read = ReadAt(row.address, row.width);
        EXPECT_EQ(read, Cut(u128::From64(FakeDevices::Answer(row.where)), row.width));
        EXPECT_EQ(log, std::vector<std::string>{row.device_read});
        break;
      }
      default:
      {
        // Writes land in the area's host memory, and reads come from it.
        uint8_t* host = HostOf(row);
        WriteAt(row.address, row.width, value);
        EXPECT_EQ(std::memcmp(host, &value, row.width / 8), 0);
        std::memset(host, 0x5A, row.width / 8);
        EXPECT_EQ(ReadAt(row.address, row.width), Cut(u128::From64(0x5A5A5A5A5A5A5A5Aull, 0x5A5A5A5A5A5A5A5Aull), row.width));
        break;
      }
    }
  }
}

TEST_F(EeMemoryMapTest, AccessorSetsTakeIdsThreeToThirtySixInOrder)
{
  const EeHandlerIds& ids = eeHandlerIds;
  EXPECT_EQ(ids.null, 3u);
  EXPECT_EQ(ids.allMiss, 4u);
  EXPECT_EQ(ids.cdvd, 5u);
  EXPECT_EQ(ids.zeroWindow, 6u);
  EXPECT_EQ(ids.dve, 7u);
  EXPECT_EQ(ids.dev9, 8u);
  EXPECT_EQ(ids.spu2, 9u);
  EXPECT_EQ(ids.iopMemory, 10u);
  EXPECT_EQ(ids.vu0Micro, 11u);
  EXPECT_EQ(ids.vu1Micro, 12u);
  EXPECT_EQ(ids.vu1Data, 13u);
  EXPECT_EQ(ids.iopHardware, 14u);
  EXPECT_EQ(ids.iopHardwarePage1, 15u);
  EXPECT_EQ(ids.iopHardwarePage3, 16u);
  EXPECT_EQ(ids.iopHardwarePage8, 17u);
  for (uint32_t page = 0; page < 16; ++page)
    EXPECT_EQ(ids.hardwarePage[page], 18 + page);
  EXPECT_EQ(ids.gs, 34u);
  EXPECT_EQ(ids.gsPage0, 35u);
  EXPECT_EQ(ids.gsPage1, 36u);
  EXPECT_EQ(vtlbHandlerCount, 37u);
  // The GS pages' own writers sit on pages 0 and 1; the rest of the window has the plain ones.
  EXPECT_EQ(vtlbHandlerTable[3][1][ids.gsPage0], reinterpret_cast<VtlbAnyAccessor>(gsPrivWrite64Display));
  EXPECT_EQ(vtlbHandlerTable[3][1][ids.gsPage1], reinterpret_cast<VtlbAnyAccessor>(gsPrivWrite64Control));
  EXPECT_EQ(vtlbHandlerTable[4][1][ids.gsPage1], reinterpret_cast<VtlbAnyAccessor>(gsPrivWrite128Control));
  EXPECT_EQ(vtlbPhysicalMap[0x12002], kVtlbHandlerEntry + ids.gs);
  EXPECT_EQ(vtlbPhysicalMap[0x12000], kVtlbHandlerEntry + ids.gsPage0);
}

TEST_F(EeMemoryMapTest, ResetClearsTheBlockAndLoadsTheRomsAfterTheMap)
{
  eeMemBase[0x100] = 1;
  eeMemBase[kEeRomOffset] = 2;
  eeMemBase[kEeMemorySize - 1] = 3;
  eeResetMemory();
  EXPECT_EQ(eeMemBase[0x100] | eeMemBase[kEeRomOffset] | eeMemBase[kEeMemorySize - 1], 0);
  EXPECT_EQ(log, (std::vector<std::string>{"LoadBiosIntoRom", "ResetIopMemory", "ResetVuRegisterFiles"}));
}

TEST_F(EeMemoryMapTest, TheIntcPageTakesTheSpinReadsWithTheSpeedSetting)
{
  const uint32_t id = eeHandlerIds.hardwarePage[0xF];
  g_emulator_config.Speedhacks.IntcStat = true;
  rebindIntcPageHandlers();
  EXPECT_EQ(vtlbHandlerTable[2][0][id], reinterpret_cast<VtlbAnyAccessor>(eeHwRead32IntcSpin));
  EXPECT_EQ(vtlbHandlerTable[1][0][id], reinterpret_cast<VtlbAnyAccessor>(eeHwRead16IntcSpin));
  g_emulator_config.Speedhacks.IntcStat = false;
  rebindIntcPageHandlers();
  EXPECT_EQ(vtlbHandlerTable[2][0][id], reinterpret_cast<VtlbAnyAccessor>(eeHwRead32<0xF>));
}

TEST_F(EeMemoryMapTest, IopWindowSplitsWideAccessesIntoWordsInAscendingOrder)
{
  const u128 quad = vtlbRead128(0xBC000004);
  EXPECT_EQ(log, (std::vector<std::string>{"IopRead32 4", "IopRead32 8", "IopRead32 c", "IopRead32 10"}));
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(quad.u32[i], FakeDevices::Answer(4 + 4 * i));
  log.clear();
  vtlbWrite64(0xBC7FFFFC, 0x2222222211111111ull);
  // The second word's address is masked again: 0x1C800000 is IOP address 0x800000.
  EXPECT_EQ(log, (std::vector<std::string>{"IopWrite32 7ffffc 11111111", "IopWrite32 800000 22222222"}));
}

TEST_F(EeMemoryMapTest, Dev9AccessesAreLogged)
{
  LogRecorder recorder;
  vtlbWrite16(0xB4000020, 0xBEEF);
  vtlbRead8(0xB4000021);
  const std::string text = recorder.Text();
  EXPECT_NE(text.find("DEV9 write16 10000020: beef"), std::string::npos) << text;
  EXPECT_NE(text.find("DEV9 read8 10000021: " + FakeUnits::Hex(FakeDevices::Answer(0x10000021) & 0xFF)),
            std::string::npos)
    << text;
}

TEST_F(EeMemoryMapTest, Vu0DataShowsFourTimesAndVu1DataOnce)
{
  vtlbWrite32(0xB1004010, 0x12345678);
  for (uint32_t mirror : {0xB1004010u, 0xB1005010u, 0xB1006010u, 0xB1007010u})
    EXPECT_EQ(vtlbRead32(mirror), 0x12345678u);
  EXPECT_EQ(std::memcmp(vuMemory(kVu0DataOffset) + 0x10, "\x78\x56\x34\x12", 4), 0);
  vtlbWrite32(0xB100C010, 0xCAFE);
  EXPECT_EQ(vtlbRead32(0xB100D010), 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(EeMemoryMapTest, MicroMemoryWritesDiscardOnlyWhenTheBytesChange)
{
  vtlbWrite8(0xB1000005, 0);
  vtlbWrite8(0xB1000005, 7);
  vtlbWrite128(0xB1000010, &kPattern);
  vtlbWrite128(0xB1000010, &kPattern);
  vtlbWrite32(0xB1008FF4, 1);
  // VU0 micro memory is 4 KiB and shows four times over its 16 KiB window.
  EXPECT_EQ(vtlbRead8(0xB1003005), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"DiscardVu0 5 8", "DiscardVu0 10 16", "DiscardVu1 ff4 8"}));
  EXPECT_EQ(vuMemory(kVu1MicroOffset)[0xFF4], 1);
}

TEST_F(EeMemoryMapTest, WithVu1OnItsThreadWritesAreQueuedAndReadsWait)
{
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  vtlbWrite16(0xB1008002, 0x0102);
  vtlbWrite32(0xB100C004, 0x0A0B0C0D);
  vtlbRead32(0xB100C004);
  vtlbRead8(0xB1004000);
  EXPECT_EQ(log, (std::vector<std::string>{"QueueVu1Micro 2 2.1", "QueueVu1Data 4 d.c.b.a", "WaitVu1ThreadIdle"}));
}

TEST_F(EeMemoryMapTest, DveCommandsAndStatus)
{
  // Register 2 reads back at its byte offset.
  vtlbWrite16(0xBA000002, 'B');
  EXPECT_EQ(vtlbRead16(0xBA000002), 'B');
  // 'B' with n = 3 copies the table entry at the index into registers 16 to 18.
  dveTableIndex = 126;
  vtlbWrite16(0xBA000000, 0x83);
  EXPECT_EQ(dveRegisters[16], 0x1C);
  EXPECT_EQ(dveRegisters[18], 0x1C);
  EXPECT_EQ(dveRegisters[19], 0);
  // Bit 1 comes up on the third status read.
  EXPECT_EQ(vtlbRead16(0xBA000006), 0);
  EXPECT_EQ(vtlbRead16(0xBA000006), 0);
  EXPECT_EQ(vtlbRead16(0xBA000006), 2);
  EXPECT_EQ(vtlbRead16(0xBA000006), 2);
  // 'C' sets the index from register 16 and the entry from register 16 + n.
  dveRegisters[16] = 5;
  dveRegisters[18] = 0x77;
  vtlbWrite16(0xBA000002, 'C');
  vtlbWrite16(0xBA000000, 0x82);
  EXPECT_EQ(dveTableIndex, 5);
  EXPECT_EQ(dveTable[5], 0x77);
  // 'A' fails and takes the encoder offline; the power switch reports it too.
  vtlbWrite16(0xBA000002, 'A');
  vtlbWrite16(0xBA000000, 0x80);
  EXPECT_EQ(dveOffline, 1);
  vtlbWrite16(0xBA00000A, 1);
  EXPECT_EQ(dveOffline, 0);
  vtlbWrite16(0xBA00000A, 0);
  EXPECT_EQ(vtlbRead16(0xBA000006) & 1, 1);
}

TEST_F(EeMemoryMapTest, DveRegister255AndTableIndicesPastTheTableTouchNothingElse)
{
  const uint8_t busy = dveBusy;
  vtlbWrite16(0xBA0000FF, 0xFFFF);
  EXPECT_EQ(dveBusy, busy);
  // 'C' with an index of 300 writes nothing; 'B' with it reads 0.
  vtlbWrite16(0xBA000002, 'C');
  dveRegisters[16] = 300;
  dveRegisters[19] = 0x99;
  vtlbWrite16(0xBA000000, 0x83);
  EXPECT_EQ(dveTableIndex, 300);
  EXPECT_TRUE(std::none_of(std::begin(dveTable), std::end(dveTable), [](uint16_t entry) { return entry == 0x99; }));
  vtlbWrite16(0xBA000002, 'B');
  vtlbWrite16(0xBA000000, 0x81);
  EXPECT_EQ(dveRegisters[16], 0);
}

TEST_F(EeMemoryMapTest, AMissInInterpreterModeAbandonsTheAccess)
{
  ee_links.interpreter = true;
  jmpctx resume;
  ee_links.cancel_to = &resume;
  eeCpuRegs.pc = 0x00100004;
  if (jmpctx_save(&resume) == 0)
  {
    vtlbRead32(0xBA000004);
    ADD_FAILURE() << "the miss came back to the access";
  }
  EXPECT_EQ(ee_links.cancels, 1);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], 0x1A000004u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], 0x00100000u);
  EXPECT_EQ(eeCpuRegs.pc, 0x80000000u);
}

TEST_F(EeMemoryMapTest, AStateOfTheOtherRamModeIsRefused)
{
  ResetMemory(true);
  dveRegisters[3] = 0x1234;
  std::vector<uint8_t> data;
  {
    memSavingState saving(data);
    Error error;
    ASSERT_TRUE(eeFreezeMemorySize(saving, &error));
  }
  EXPECT_EQ(data.size(), 510u + 510u + 1 + 1 + 2 + 1);

  // The same mode loads the DVE back.
  dveRegisters[3] = 0;
  {
    memLoadingState loading(data);
    Error error;
    EXPECT_TRUE(eeFreezeMemorySize(loading, &error));
    EXPECT_EQ(dveRegisters[3], 0x1234);
  }

  eeSetExtendedRam(false);
  memLoadingState loading(data);
  Error error;
  EXPECT_FALSE(eeFreezeMemorySize(loading, &error));
  EXPECT_EQ(error.description, "Memory size mismatch, save state requires 128MB, but VM currently has 32MB.");
  EXPECT_FALSE(eeUsesExtendedRam());
}

} // namespace

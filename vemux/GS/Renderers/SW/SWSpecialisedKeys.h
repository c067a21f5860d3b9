#pragma once

#include <cstddef>
#include <cstdint>

// The selectors that have specialised functions, the same at every vector level, and the fields
// of a selector as compile-time values for building those functions.

namespace VEMUX_ISA {

// Whole draw selectors, in ascending order.
inline constexpr uint64_t kSWDrawKeys[] = {
  0x000090013FC0404C, 0x000110013FC0404C, 0x0001101511204064, 0x000110193FC84064,
  0x0001181711304064, 0x0001301511204064, 0x000190013FC0404C, 0x000190052120404D,
  0x000190053FC0404C, 0x000190153FC04074, 0x000910193FCE8064, 0x000910193FCE8864,
  0x0009101F112E8364, 0x0009101F112E8B64, 0x000912993FCE8864, 0x0009179F112E8364,
  0x0009179F112E8B64, 0x000D101716378064, 0x000D10193FCE8064, 0x000D10193FCE8864,
  0x000D101D16278064, 0x000D101D1A278064, 0x000D101F112E8364, 0x000D101F16378064,
  0x000D12993FCE8064, 0x000D12993FCE8864, 0x000D129F112E8364, 0x000D301D1A278064,
  0x0011101F112E8364, 0x0011101F12378064, 0x0011101F12378864, 0x001112993FCE8064,
  0x001112993FCE8864, 0x0011129F112E8B64, 0x001510193FCE8064, 0x001510193FCE8864,
  0x0015101D19278864, 0x0015101D1A2A0864, 0x0015101F11278764, 0x0015101F11278F64,
  0x0015101F112E8364, 0x0015121F113E9064, 0x001512993FCE8064, 0x001512993FCE8864,
  0x0015129F112E8364, 0x0015129F112E8B64, 0x001514051127904C, 0x001517993FCE8864,
  0x0015301F19278F64, 0x0019101712378864, 0x0019101D19278864, 0x0019101F11278F64,
  0x0019101F112E8364, 0x001912851125804C, 0x00191295112C8064, 0x00191295122C8064,
  0x001912993FCE8064, 0x001912993FCE8864, 0x0019129F112C8364, 0x0019129F112C8B64,
  0x0019129F112E8364, 0x0019129F112E8B64, 0x0019301D19278864, 0x0019301F11278B64,
  0x001D101F112E8364, 0x001D12993FCE8064, 0x001D12993FCE8864, 0x001D129D112E8864,
  0x001D129F112E8364, 0x001D129F112E8B64, 0x001D179F112E8364, 0x001D92851523904C,
  0x001D92851A21004C, 0x001D92853FC1004C, 0x001D92853FC3904C, 0x007512993FCE8064,
  0x007512993FCE8864, 0x007517993FCE8864, 0x009512993FCE8064, 0x009512993FCE8864,
  0x009517993FCE8864, 0x010190013FC0404C, 0x010590013FC3804C, 0x011190051127904C,
  0x011192851127904C, 0x011193853FC5104C, 0x011197853FC5104C, 0x011D92851A21004C,
  0x011D92853FC1004C, 0x020110193FC04864, 0x0201101D12204864, 0x020190093FC04054,
  0x020190153FC04074, 0x020D128D1A258054, 0x020D128D1A258854, 0x020D129511268864,
  0x021512993FCE8864, 0x0219129F112E8364, 0x021D129511268064, 0x021D12993FCE8864,
  0x021D129F11268364, 0x021D129F11268B64, 0x027512993FCE8864,
};

// Draw selectors AND kSWSetupKeyMask, in ascending order: exactly the draw keys so masked.
inline constexpr uint64_t kSWSetupKeys[] = {
  0x0000800100004000, 0x0001000100004000, 0x0001000100018000, 0x0001000100019000,
  0x0001001100004000, 0x0001001100088000, 0x0001001300004000, 0x0001001300018000,
  0x0001001300018800, 0x0001001900018000, 0x0001001900018800, 0x0001001900080800,
  0x0001001900084000, 0x0001001900088000, 0x0001001900088800, 0x0001001B00018000,
  0x0001001B00018800, 0x0001001B00088000, 0x0001001B00088800, 0x0001001B00089000,
  0x0001800100004000, 0x0001800100010000, 0x0001800100019000, 0x0001801100004000,
  0x0101800100004000, 0x0101800100010000, 0x0101800100011000, 0x0101800100018000,
  0x0101800100019000, 0x0201000900018000, 0x0201000900018800, 0x0201001100008000,
  0x0201001100008800, 0x0201001900004800, 0x0201001900088800, 0x0201001B00008000,
  0x0201001B00008800, 0x0201001B00088000, 0x0201800900004000, 0x0201801100004000,
};

inline constexpr size_t kSWDrawKeyCount = sizeof(kSWDrawKeys) / sizeof(kSWDrawKeys[0]);
inline constexpr size_t kSWSetupKeyCount = sizeof(kSWSetupKeys) / sizeof(kSWSetupKeys[0]);

// The fields of a selector value, readable in constant expressions (the selector union's
// bit-fields are not, since its active member is the whole key).
struct SWKey
{
  uint64_t key;

  constexpr uint32_t Bits(int lo, int count) const { return static_cast<uint32_t>(key >> lo) & ((1u << count) - 1); }
  constexpr uint32_t fpsm() const { return Bits(0, 2); }
  constexpr uint32_t zpsm() const { return Bits(2, 2); }
  constexpr uint32_t ztst() const { return Bits(4, 2); }
  constexpr uint32_t atst() const { return Bits(6, 3); }
  constexpr uint32_t afail() const { return Bits(9, 2); }
  constexpr bool iip() const { return Bits(11, 1); }
  constexpr uint32_t tfx() const { return Bits(12, 3); }
  constexpr bool tcc() const { return Bits(15, 1); }
  constexpr bool fst() const { return Bits(16, 1); }
  constexpr bool ltf() const { return Bits(17, 1); }
  constexpr bool tlu() const { return Bits(18, 1); }
  constexpr bool fge() const { return Bits(19, 1); }
  constexpr bool date() const { return Bits(20, 1); }
  constexpr bool abe() const { return Bits(21, 1); }
  constexpr uint32_t aba() const { return Bits(22, 2); }
  constexpr uint32_t abb() const { return Bits(24, 2); }
  constexpr uint32_t abc() const { return Bits(26, 2); }
  constexpr uint32_t abd() const { return Bits(28, 2); }
  constexpr bool pabe() const { return Bits(30, 1); }
  constexpr bool aa1() const { return Bits(31, 1); }
  constexpr bool fwrite() const { return Bits(32, 1); }
  constexpr bool ftest() const { return Bits(33, 1); }
  constexpr bool rfb() const { return Bits(34, 1); }
  constexpr bool zwrite() const { return Bits(35, 1); }
  constexpr bool ztest() const { return Bits(36, 1); }
  constexpr bool zoverflow() const { return Bits(37, 1); }
  constexpr bool zclamp() const { return Bits(38, 1); }
  constexpr bool datm() const { return Bits(43, 1); }
  constexpr bool cclamp() const { return Bits(44, 1); }
  constexpr bool fba() const { return Bits(45, 1); }
  constexpr bool dthe() const { return Bits(46, 1); }
  constexpr uint32_t prim() const { return Bits(47, 2); }
  constexpr bool edge() const { return Bits(49, 1); }
  constexpr uint32_t mmin() const { return Bits(54, 2); }
  constexpr bool notest() const { return Bits(56, 1); }
  constexpr bool zequal() const { return Bits(57, 1); }
};

} // namespace VEMUX_ISA

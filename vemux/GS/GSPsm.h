#pragma once

#include <cstdint>

// Pixel storage format codes (6 bits).
namespace GSPsm
{
constexpr uint32_t C_32 = 0x00;
constexpr uint32_t C_24 = 0x01;
constexpr uint32_t C_16 = 0x02;
constexpr uint32_t C_16S = 0x0A;
constexpr uint32_t PS24 = 0x12;
constexpr uint32_t P_8 = 0x13;
constexpr uint32_t P_4 = 0x14;
constexpr uint32_t P_8H = 0x1B;
constexpr uint32_t P_4HL = 0x24;
constexpr uint32_t P_4HH = 0x2C;
constexpr uint32_t Z_32 = 0x30;
constexpr uint32_t Z_24 = 0x31;
constexpr uint32_t Z_16 = 0x32;
constexpr uint32_t Z_16S = 0x3A;
} // namespace GSPsm

// Identifying the disc in the drive by its SYSTEM.CNF, and loading executables named by IOP-style
// paths ("cdrom0:\NAME;1", "host:NAME") from the disc or the host folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ElfImage;
class Error;
class ISOReader;

// Disc kinds: 0 not a PlayStation disc, 1 PS1 disc (a BOOT line), 2 PS2 disc (a BOOT2 line).
// Every output may be null.
void cdvdIdentifyDisc(std::string* serial, std::string* elf_path, std::string* version, uint32_t* crc,
                      uint8_t* disc_kind);
// The serial a boot path gives: "ABCD_123.45;1" → "ABCD-12345"; empty when the name does not look
// like one.
std::string cdvdSerialFromElfPath(std::string_view elf_path);
bool cdvdLoadElf(ElfImage& elf, std::string_view path, bool is_psx, Error* error);
bool cdvdLoadElfFromIso(ElfImage& elf, ISOReader& iso, std::string_view path, bool is_psx, Error* error);
// The checksum of the ELF file at a host path; 0 when it cannot be loaded.
uint32_t cdvdElfCrc(const std::string& path);

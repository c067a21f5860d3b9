// The game list: the games the player has, one entry per scanned disc image or ELF file, in the
// order they were added (it is never sorted), under one recursive lock. It is filled one path at
// a time by RescanPath; nothing walks the search folders.
#pragma once

#include "vemux/GameList/GameListEntry.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace GameList {

using ListLock = std::unique_lock<std::recursive_mutex>;

// Registers the list's answers to the VM manager's questions (play time, titles, serial and CRC
// of a path). Calling it again changes nothing.
void Initialize();

// The caller holds the list lock while it calls these and while it uses the entries they return;
// an entry stays where it is until an entry is added or replaced.
ListLock AcquireListLock();
uint32_t EntryCount();
// Null when the index is not below the count.
const Entry* EntryAt(uint32_t index);
// Counts every change to the entries (an entry added or replaced, play times set), so that a
// reader can tell the list changed even when the same storage holds other entries.
uint64_t Generation();
// The first entry whose path equals the path ignoring case.
const Entry* LookupByPath(const char* path);
const Entry* LookupByCRC(uint32_t crc);
// The first entry with the CRC whose serial equals the serial ignoring case.
const Entry* LookupBySerialAndCRC(std::string_view serial, uint32_t crc);

// These take the list lock themselves.
//
// The title of the first entry whose path equals the path ignoring case; empty when none.
std::string TitleForPath(const std::string& path);

// Identifies the file and puts its entry at the end of the list, in place of an entry of the same
// path; then rewrites the cache file from the whole list. True when the file was scanned (also
// when it proved to be no game disc); false when the path cannot be queried, is excluded through
// "GameList"/"ExcludedPaths", or cannot be identified.
bool RescanPath(const std::string& path);
// Fills an entry from an ELF file or a disc image of any format the image source opens.
bool PopulateEntryFromPath(const std::string& path, Entry* entry);
// Opens the image on the CDVD drive's image source and reads its disc type, serial and boot CRC,
// then closes it. Fails, logged, while a machine holds the CDVD system.
bool GetIsoSerialAndCRC(const std::string& path, int32_t* disc_type, std::string* serial, uint32_t* crc);
// From the list when it has the path (ignoring case), else from the file itself.
bool GetSerialAndCRCForFilename(const char* path, std::string* serial, uint32_t* crc);
// The section of a path in "custom_properties.ini": '[' written "{{" and ']' written "}}".
std::string CustomPropertiesSection(std::string_view path);

} // namespace GameList

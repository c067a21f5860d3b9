// "gamelist.cache" in the cache folder: behind an 8-byte header (magic "GLCE", version 34), one
// record per scanned entry, little-endian. Only the header of an existing file is ever read back,
// to decide whether records can be appended. The list holds at most one open handle on the file,
// opened without sharing.
#pragma once

namespace GameList {

struct Entry;

// Opens the file for appending, or makes it anew (header only) when it is missing, damaged or of
// another version. False when it cannot be made, also while another holder has it open.
bool OpenCacheForWriting();
// Appends one record and flushes it; false when any write or the flush failed.
bool WriteEntryToCache(const Entry& entry);
bool IsCacheFileOpen();
void CloseCacheFile();
// Removes the file when there is one; logs the outcome.
void DeleteCacheFile();

} // namespace GameList

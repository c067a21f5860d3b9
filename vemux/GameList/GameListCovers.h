// Cover pictures in the covers folder, named after the game (file title, serial, title or English
// title, with ".jpg", ".jpeg", ".png" or ".webp"), and their download from address templates the
// player gives.
#pragma once

#include <functional>
#include <string>
#include <vector>

class ProgressCallback;

namespace GameList {

struct Entry;

// The caller holds the list lock for these two.
//
// The entry's existing cover; empty when it has none. Every name is tried with one extension
// before the next extension.
std::string CoverImagePathForEntry(const Entry* entry);
// Where a cover with the extension of the file name is stored: the existing cover of that
// extension, else the serial's or the title's name in the covers folder. Empty when the file name
// has no extension or the chosen name is empty.
std::string NewCoverImagePathForEntry(const Entry* entry, const char* file_name, bool use_serial);

using CoverSavedCallback = std::function<void(const Entry* entry, const std::string& path)>;

// Downloads a cover for every entry that has none, from each template with "${title}",
// "${filetitle}" and "${serial}" filled in, one request at a time. False, reported through the
// progress callback, when nothing can be downloaded at all; true otherwise, also when cancelled.
bool DownloadCovers(const std::vector<std::string>& url_templates, bool use_serial, ProgressCallback* progress,
                    const CoverSavedCallback& save_callback);

namespace Internal {

// Seconds without progress after which a cover download is given up (the downloader's 30 at
// first).
void SetCoverDownloadTimeout(float seconds);

} // namespace Internal

} // namespace GameList

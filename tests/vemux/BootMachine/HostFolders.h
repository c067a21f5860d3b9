// The window host's folders: every emulator folder lies under one data root, and the shader cache
// of a run is a folder of its own under it, removed when the run ends.
#pragma once

#include <string>

class SettingsInterface;

// "$XDG_DATA_HOME/vemux-bootmachine", or "~/.local/share/vemux-bootmachine" when that variable is
// unset or not absolute; empty, with the reason, when neither gives a folder.
std::string DefaultDataRoot(std::string* error);

// The folders a run asks for beyond the data root's own.
struct HostFolderChoices
{
  std::string data_root;
  // The folder of the BIOS file given; empty for the data root's "bios".
  std::string bios;
  // Empty for the data root's "sstates".
  std::string savestates;
  // A folder whose files the new cache folder starts with; empty for an empty cache folder.
  std::string cache_from;
};

// Makes the data root, writes the folders into the base layer's "Folders" section as absolute
// paths (so that a later reload of the folder settings keeps them), loads them into EmuFolders
// and creates them. The cache is "cache/run-PID" under the data root, removed at exit; cache
// folders of runs whose process is gone (killed outright) are removed first. False with the
// reason when a folder cannot be made or the cache's first files cannot be copied.
bool SetUpHostFolders(const HostFolderChoices& choices, SettingsInterface& base, std::string* error);

// Removes this run's cache folder; runs at exit once the folders are set up.
void RemoveRunCache();

// The window host's base settings layer, kept in "vemux.ini" in the data root's "inis" folder: read
// at start (a first start writes the default controller and hotkey bindings into it), written
// whole at each Host::PersistBaseSettings. A file that cannot be read, or that holds something
// other than settings, is left as it is: the run starts from the defaults and saves nothing.
#pragma once

#include <string>

class SettingsInterface;

// Opens the layer for the settings folder; prints one line when the file cannot serve. The layer
// lives until the program ends.
SettingsInterface& OpenWindowSettings(const std::string& settings_folder);
// Writes the layer to its file under the settings lock; the first failure prints one line, and the
// settings are then kept for the run only.
void PersistWindowSettings();

// The achievements token's store: the desktop's secret store where one answers, else a layer of the
// run's memory (said in one log line), so that the token never reaches the settings file.
void InstallWindowCredentials();

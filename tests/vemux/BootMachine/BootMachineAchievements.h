// BootMachine's achievements options: the service's address and the account to log in with.
#pragma once

#include <string>

class SettingsInterface;

struct AchievementsOptions
{
  std::string server;
  std::string user;
  std::string token;
  bool hardcore = false;
};

// True when `arg` is one of the achievements options and its value was taken.
bool ParseAchievementsOption(const std::string& arg, const char* value, AchievementsOptions* options);
// The three options come together or not at all.
bool AchievementsOptionsComplete(const AchievementsOptions& options);

// Registers the achievements hooks with the machine and the logged-in user's name and avatar with
// the landing window's heading: the window host does so at every start, as its settings may switch
// the service on.
void ConnectAchievementsToMachine();

// With a server given: connects the service (ConnectAchievementsToMachine) and writes the account
// into the settings with the service on; the caller's first application of the settings starts it.
// At the end the service shuts down, so that what is in flight arrives.
class AchievementsSession
{
public:
  AchievementsSession(const AchievementsOptions& options, SettingsInterface& base);
  ~AchievementsSession();
  AchievementsSession(const AchievementsSession&) = delete;
  AchievementsSession& operator=(const AchievementsSession&) = delete;

private:
  bool m_active = false;
  // A scratch folder of the session's own, removed at its end.
  std::string m_cache;
};

// Prints the confirmation that hardcore mode asks for before a state is loaded; returns the exit
// code 3.
int ReportConfirmationRequired();

// Records the placed program as the disc's boot file, run up to its entry point.
void MarkDiscBootFileRunning(const std::string& elf_path);

// The files the window host is given with --game, scanned into the game list before the window
// opens.
#pragma once

#include <string>
#include <vector>

// Scans each file into the game list; false with "cannot scan PATH into the game list: REASON"
// at the first that cannot be listed.
bool ScanGamesIntoList(const std::vector<std::string>& games, std::string* error);

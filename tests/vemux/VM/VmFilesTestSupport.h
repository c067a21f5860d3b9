// What the tests of the machine's files share: the fixtures made at build time, scratch folders,
// the log lines a call writes and the on-screen messages it posts.
#pragma once

#include "common/FileContents.h"
#include "vemux/ScratchFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// A file made by the scripts in scripts/fixtures/vmfiles ("bios/...", "elf/...", ...).
std::string VmFixture(const std::string& name);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The log's lines, one per element (the capture's whole text split at line feeds).
std::vector<std::string> LogLines(const LogCapture& log);
// How many log lines contain `part`.
size_t CountLines(const LogCapture& log, const std::string& part);

// The on-screen messages posted since the last call, as "key|text"; a dropped key shows as
// "key|" with no text.
std::vector<std::string> TakePostedMessages();

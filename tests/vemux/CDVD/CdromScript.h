// Drives the PS1 CD-ROM controller the way a PS1 program does, through its registers on the IOP
// bus and DMA channel 3, over the disc source that is open. A script holds one step a line:
//   <command name> [parameter bytes in hex]  send the command, print its first response
//   wait                                     print the next response (second response or sector)
//   dma <words>                              request the sector's data, move it into IOP RAM by
//                                            DMA channel 3 and print the bytes delivered
//   data <bytes>                             read bytes from the data register and print them
// Every response is printed as "<name>: int <code> after <cycles>: <bytes in hex>" and then
// acknowledged; bytes as "dma <n>: <hex>" or "data <n>: <hex>". Blank lines and lines starting
// with '#' are skipped; a bad line stops the run with a line "error: ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Prepares the IOP in PS1 mode with the controller installed and reset.
void CdromScriptSetUp();
std::string RunCdromScript(const std::string& script);
// Bytes as the script prints them: two hex digits each, separated by spaces.
std::string CdromHex(const uint8_t* bytes, size_t count);

// How a run of an EE program ended, in words, read from the stop and the COP0 registers the run
// left: its BREAK, its limit, a fetch from an unmapped page, or the exception it took (a load or
// store to an unmapped page named with its address, a system call, an overflow, ...).
#pragma once

#include "vemux/RunEEProgram/EEProgramRun.h"

#include <string>

// "break" for the program's own end; otherwise, for example, "a store to unmapped address
// 0x00400000 (pc 0x00100004)". `limit_text` names the limit ("the limit of 100 instructions").
std::string DescribeEEProgramStop(EEProgramStop stop, const std::string& limit_text);

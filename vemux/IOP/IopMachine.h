// Puts the IOP into the machine: reserves its memory once per process, and installs the IOP as
// what the EE side reaches through its IOP and device links, with the IOP's save-state entries.
#pragma once

class Error;

// False with the reason when the IOP memory cannot be reserved; then nothing is installed.
bool iopInstall(Error* error);

// Puts the IOP into the machine: reserves its memory once per process, and installs the IOP as
// what the EE side reaches through its IOP and device links, with the IOP's save-state entries.
#pragma once

class Error;

// Called by the VM start. False with the reason when the IOP memory cannot be reserved or the
// FireWire stub cannot be created; then nothing is installed. Calling it again, at the next start,
// keeps the reservation and creates the FireWire stub afresh.
bool iopInstall(Error* error);
// Called by the VM shutdown: frees the FireWire stub and gives the EE its default IOP links back.
// The memory reservation stays for the next start.
void iopUninstall();

#pragma once

class SaveStateBase;

// The "IPU" section; a loaded section whose positions do not fit their rings is refused.
bool ipuFreezeState(SaveStateBase& state);

#include "vemux/EE/DoNothing.h"

void DoNothing() {}

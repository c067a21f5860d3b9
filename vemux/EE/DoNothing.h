#pragma once

// The one shared empty operation, for every table slot or callback that must do nothing.
void DoNothing();

// The hardware renderer's per-game fixes, looked up by name. The game database stores the index a
// name has in its table in the GS options, which select the fix by that index.
#pragma once

#include <cstdint>
#include <string_view>

// The index of the exact name (getSkipCount fixes "GSC_", beforeDraw fixes "OI_", moveHandler
// fixes "MV_"), or -1.
int16_t GSLookupGetSkipCountFunctionId(std::string_view name);
int16_t GSLookupBeforeDrawFunctionId(std::string_view name);
int16_t GSLookupMoveHandlerFunctionId(std::string_view name);

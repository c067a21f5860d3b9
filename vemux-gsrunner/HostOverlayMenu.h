// The entries of the host overlay function table: ImGui input, the centred menu window, its
// widgets and the four live presentation options.
#pragma once

struct GSBridgeOverlayApi;

// Fills the table for one callback: the header from the current ImGui frame and every entry.
void FillHostOverlayApi(GSBridgeOverlayApi* api);

// After the host's callback: pops the menu font when the host left it pushed.
void FinishHostOverlayCallback();

// True while begin_menu's font is pushed.
bool HostOverlayMenuFontPushed();

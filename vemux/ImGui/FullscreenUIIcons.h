// Icons that several pages of the full-screen interface draw, as UTF-8 text of the icon font's
// code points. Icons that only one page draws stay with that page.
#pragma once

inline constexpr const char* kIconArchive = "\xEF\x86\x87";     // U+F187
inline constexpr const char* kIconBack = "\xE2\x8F\x8C";        // U+23CC
inline constexpr const char* kIconBan = "\xEF\x81\x9E";         // U+F05E
inline constexpr const char* kIconCheck = "\xEF\x80\x8C";       // U+F00C
inline constexpr const char* kIconClock = "\xEF\x80\x97";       // U+F017
inline constexpr const char* kIconClose = "\xEF\x8B\x93";       // U+F2D3
inline constexpr const char* kIconCross = "\xEF\x80\x8D";       // U+F00D
inline constexpr const char* kIconDisc = "\xEF\x94\x9F";        // U+F51F
inline constexpr const char* kIconEye = "\xEF\x81\xAE";         // U+F06E
inline constexpr const char* kIconFastForward = "\xEF\x81\x90"; // U+F050
inline constexpr const char* kIconFile = "\xEF\x85\x9B";        // U+F15B
inline constexpr const char* kIconFire = "\xF0\x9F\x94\xA5";    // U+1F525
inline constexpr const char* kIconFolderOpen = "\xEF\x81\xBC";  // U+F07C
inline constexpr const char* kIconGamepad = "\xEF\x84\x9B";     // U+F11B
inline constexpr const char* kIconHdd = "\xEF\x82\xA0";         // U+F0A0
inline constexpr const char* kIconInfo = "\xEF\x81\x9A";        // U+F05A
inline constexpr const char* kIconList = "\xEF\x80\xBA";        // U+F03A
inline constexpr const char* kIconNetwork = "\xEF\x9B\xBF";     // U+F6FF
inline constexpr const char* kIconPause = "\xEF\x81\x8C";       // U+F04C
inline constexpr const char* kIconPlug = "\xEF\x87\xA6";        // U+F1E6
inline constexpr const char* kIconSave = "\xEF\x83\x87";        // U+F0C7
inline constexpr const char* kIconSearch = "\xEF\x80\x82";      // U+F002
inline constexpr const char* kIconSuccess = "\xEF\x81\x98";     // U+F058
inline constexpr const char* kIconTrash = "\xEF\x87\xB8";       // U+F1F8
inline constexpr const char* kIconTrophy = "\xEF\x82\x91";      // U+F091
inline constexpr const char* kIconWarning = "\xEF\x81\xB1";     // U+F071
inline constexpr const char* kKeyF1 = "\xE2\x91\xA0";           // U+2460

// Icons of the on-screen messages, as UTF-8 text of the icon font's code points.
#pragma once

inline constexpr char kOsdWarningIcon[] = "\xef\x81\xb1"; // U+F071

#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

class SettingsWrapper;

// A list of records kept in numbered sections, "<prefix>0", "<prefix>1", ..., with the length under
// "Count" in a section of its own.

std::string NumberedSection(std::string_view prefix, size_t index);

// Visits the count and returns how many entries to visit. Writing: the list's length. Reading:
// the stored count (`list_length` when missing, nothing when negative), but never past the first
// numbered section that holds none of the entry's keys, so that a stored count cannot make up
// entries; the entries dropped there are logged.
size_t SyncNumberedSectionCount(SettingsWrapper& wrap, const char* count_section, size_t list_length,
                                std::string_view prefix, std::initializer_list<const char*> entry_keys);

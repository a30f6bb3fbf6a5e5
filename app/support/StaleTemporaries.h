#pragma once
// Temporary names a save makes beside its file: a prefix, a random number in base 36 (up to
// 13 digits, a 64-bit number) and a suffix. A save killed while its temporary has a name
// leaves that name behind; a later save that holds the folder's exclusive lock, which every
// running save of such names keeps from it, removes them. Plain C++ without the toolkit.

#include <string_view>

/// Whether name is prefix, 1 to 13 base-36 digits (0-9, a-z), suffix.
bool isTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix);

/// Removes the regular files of such names in the folder descriptor `folder` (an O_PATH one
/// will do; a folder that cannot be listed is left as it is). The caller holds the lock that
/// keeps every running save of such names out.
void removeTemporaryNames(int folder, std::string_view prefix, std::string_view suffix);

// Which installed catalogue programs have a newer catalogue version.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// True when the catalogue version is newer than the installed one and the
// program is neither exempt (the catalogue's exemption list) nor ignored by
// the user for this catalogue version.
bool IsUpdateNeeded(std::int32_t softid, std::u16string_view installed_version, std::u16string_view catalogue_version);

// The numbers of a version text in order: "1.2.3" → 1, 2, 3; "2.1 beta" →
// 2, 1; "ver7" → 7; "ver.2.0" → 2, 0; no digit → none. A number too large
// for 64 bits reads as 9999, a digit of another script as 8888.
std::vector<std::uint64_t> SplitVersionNumbers(std::u16string_view version);

// Compares two version texts by their numbers: the first pair that differs
// decides; with all shared pairs equal, the longer list is the newer.
bool IsNewerVersion(std::u16string_view installed_version, std::u16string_view catalogue_version);

// The download folder as the settings window shows and stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The local application-data folder followed by "ravuzuz\download\", made
// with its parents when missing; empty when the special folder is unknown.
std::u16string DefaultDownloadFolder();

// The folder a user picked, as it is stored: with one trailing '\' (a drive
// root such as "D:\" keeps the one it has).
std::u16string StoredFormOfPickedFolder(std::u16string picked);

// The bytes free to the caller on the volume of `folder`, measured on the
// folder itself (so a folder on any mounted volume reads right); none when
// the folder cannot be measured.
std::optional<std::uint64_t> FreeBytesOfFolder(const std::u16string& folder);

// Folders a leftover rule may never delete: drive roots, the Windows folder,
// the program-files folders, user profiles, application-data roots and the
// temp folder, and every folder above one of them.
#pragma once

#include <string>

// `folder` (a Windows path) is one of those folders or lies above one.
bool IsProtectedFolderOrAbove(const std::u16string& folder);

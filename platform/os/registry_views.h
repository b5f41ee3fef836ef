// Key paths and the two registry views of a 32-bit program on 64-bit Windows.
//
// In the 32-bit view HKLM\SOFTWARE\X is HKLM\SOFTWARE\WOW6432Node\X, while
// HKLM\SOFTWARE\Classes is shared except its COM registrations (CLSID,
// Interface and the like), which move to Classes\WOW6432Node; the same holds
// for HKCU\Software\Classes and so for HKEY_CLASSES_ROOT. HKCU\Software and
// HKLM\SYSTEM are shared. A path that already names WOW6432Node is the 32-bit
// key in both views.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

namespace os::registry_views {

enum class Root { kMachine, kUser, kUsers, kClasses };
enum class View { k32, k64 };

inline constexpr char16_t kWow64Node[] = u"WOW6432Node";
inline constexpr std::size_t kMaxKeyNameChars = 255;

// The names of a subkey text ("a\b\c"; NULL or "" is none). One trailing '\'
// is accepted. ERROR_BAD_PATHNAME for an empty name inside the path,
// ERROR_INVALID_PARAMETER for a name longer than 255 characters.
LSTATUS SplitKeyPath(const char16_t* text, std::vector<std::u16string>& names);

// The view an access mask asks for; without a flag the program's own (the
// 32-bit one when there are two views).
View ViewOf(REGSAM access);

// Where the 32-bit view puts "WOW6432Node" into a path under `root`, or
// npos when the path is not redirected.
std::size_t RedirectionPoint(Root root, const std::vector<std::u16string>& path);

// `relative` as a path below `base` (the names of an open key, which is
// already in its view) in `view`. Redirection applies only below `base`: a
// key already past the point where the views part stays where it is.
std::vector<std::u16string> MapRelative(Root root, const std::vector<std::u16string>& base,
                                        const std::vector<std::u16string>& relative, View view);

}  // namespace os::registry_views

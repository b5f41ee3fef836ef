// Pictures for the rows: the icon of an installed program and the picture of
// a residue row.
#pragma once

#include <string>

// The fallback picture of a program whose icon cannot be found (a skin image).
constexpr char16_t kDefaultProgramIcon[] = u"skin/images/uninstall_default_icon.svg";
// The fallback picture of a residue row whose picture has not arrived yet.
constexpr char16_t kDefaultResidueIcon[] = u"skin/images/uninstall_residue_icon.svg";

// The file whose icon stands for a program, from a registry icon text:
// quotation marks removed, doubled backslashes made single, cut three
// characters after the last '.' (an icon index is dropped); the first three
// characters when there is no '.'. MsiExec.exe of the system folder when that
// names nothing.
std::u16string IconPathFromDisplayIcon(const std::u16string& display_icon);

// The picture the row shows for that file: the file itself when it is a
// picture, else a picture beside it of the same name (.png, .svg, .ico), else
// `fallback`.
std::u16string ProgramIconImage(const std::u16string& file, const std::u16string& fallback = kDefaultProgramIcon);

// The picture of a residue row: "<program folder>data\softicon\softicon48\<id>.png";
// when it is not there, the icon cache is asked to fetch it.
std::u16string ResidueIconPath(int soft_id);

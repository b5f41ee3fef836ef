// The Control Panel entry through which Windows' Control Panel opens the
// program's uninstall page: a Control Panel namespace item and its class,
// in the 32-bit registry view.
#pragma once

#include <string>
#include <string_view>

inline constexpr char16_t kControlPanelClassId[] = u"{4F061123-5FD1-41C4-8981-97CC8C634AA5}";

// The arguments the entry starts the program with: the uninstall page, opened
// from source `from` (the settings window passes 5).
std::u16string ControlPanelArguments(int from);

// Writes the entry; its command starts `program_path` (quoted, so that a path
// with blanks names only that program) with `arguments`. Then the setting
// "ravuzuz_insert_control_panel" becomes 1. False, with the setting unchanged,
// when a key or value cannot be written (no rights under HKEY_LOCAL_MACHINE).
bool AddControlPanelEntry(std::u16string_view program_path, std::u16string_view arguments);

// Deletes the entry (what is missing is passed over) and sets
// "ravuzuz_insert_control_panel" to 0; always true.
bool RemoveControlPanelEntry();

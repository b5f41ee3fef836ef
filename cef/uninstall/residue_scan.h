// The residue scan: one residue row per program of the wanted library groups
// that is no longer installed and left files on this machine.
#pragma once

#include <string>
#include <vector>

#include "cef/uninstall/uninstall_records.h"

// The library beside the program: "<program folder>data\trashclean\trashcfg.dat".
std::u16string ResidueLibraryPath();

// Appends the residue rows found with the library at `library_path` (the
// program's own when empty); returns how many. A missing or damaged library,
// or XML that does not parse, adds none.
int AppendResidueRows(UninstallSoftList& list, const std::u16string& library_path = u"");

// The install check of the library's rule `soft_id`, run now: true when one
// of its registry values is there. False for a rule the library does not
// hold (or a library that cannot be read).
bool ResidueRuleFindsInstalled(int soft_id, const std::u16string& library_path = u"");

// What the install step needs of the installed-software scanner.
#pragma once

#include <string>

// A whole scan of the installed programs on the calling thread; the main
// file path of the softid in the new result (empty when there is none).
std::u16string RescanAndGetMainFilePath(int softid);
// Asks the scanner's worker for a scan of its own.
void RequestInstalledScan();

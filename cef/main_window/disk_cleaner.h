// The separate disk cleaner "lbrclean.exe" of the program folder.
#pragma once

#include <string>

// Starts the cleaner with `argument` ("lbrclean_desk" or "lbrclean"); whether
// it started is not looked at.
void StartDiskCleaner(const std::u16string& argument);

// What a killed run leaves behind and a new start clears.
#pragma once

#include <cstddef>

// Removes the temporary siblings of the program's atomically written files
// (the ini files, the lists and caches of "data\ravuzuz\", the engine's
// record in the runtime folder) whose writing process no longer runs, and
// logs how many went.
std::size_t RemoveStaleWriteSiblings();

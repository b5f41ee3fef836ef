// The hot-word fetch's stop at exit, in a file of its own: the hot-word
// headers and the download manager's cannot meet in one source file (both
// name a record type SoftItemRecord).
#pragma once

void StopHotWordsForExit();

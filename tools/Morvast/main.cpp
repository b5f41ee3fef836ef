// The crash reporter's stand-in: it records how the crash handler started it
// (the dump's path arrives split at its blanks) and ends.
#include "tools/stand-in-log/stand_in_log.h"

int main(int argc, char** argv) { return standin::RecordStart("Morvast.exe", argc, argv) ? 0 : 1; }

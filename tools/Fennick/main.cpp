// The updater's stand-in: it records how the self-update check started it and
// ends. It shows no window yet, so the check's look for a window of class
// "_Fennick_" finds none.
#include "tools/stand-in-log/stand_in_log.h"

int main(int argc, char** argv) { return standin::RecordStart("Fennick.exe", argc, argv) ? 0 : 1; }

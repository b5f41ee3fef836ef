// The updater's stand-in: it records how the self-update check started it and
// ends. Once the UI kit exists it is to show a window of class "_Fennick_", which
// the self-update check looks for.
#include "tools/stand-in-log/stand_in_log.h"

int main(int argc, char** argv) { return standin::RecordStart("Fennick.exe", argc, argv) ? 0 : 1; }

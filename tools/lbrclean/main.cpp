// The disk cleaner's stand-in: it records how it was started ("lbrclean_desk"
// or "lbrclean") and ends.
#include "tools/stand-in-log/stand_in_log.h"

int main(int argc, char** argv) { return standin::RecordStart("lbrclean.exe", argc, argv) ? 0 : 1; }

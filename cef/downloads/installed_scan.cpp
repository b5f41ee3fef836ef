#include "cef/downloads/installed_scan.h"

// Until the scanner is linked in, there is no main file to report.
std::u16string RescanAndGetMainFilePath(int) { return {}; }
void RequestInstalledScan() {}

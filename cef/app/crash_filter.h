// The unhandled-exception filter, installed as the entry's first step: the
// user is told in a message box, then the dump goes into the program folder
// and the crash reporter is started.
#pragma once

void InstallUnhandledExceptionHandler();

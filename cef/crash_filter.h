// The unhandled-exception filter, installed as the entry's first step: the
// dump goes into the program folder and the crash reporter is started.
#pragma once

void InstallUnhandledExceptionHandler();

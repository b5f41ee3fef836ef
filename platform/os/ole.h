// OLE start-up. Nothing of OLE's apartment model is needed here: the shell
// links and drag sources the program uses are served without it.
#pragma once

#include "platform/os/win_types.h"

#ifndef S_OK
#define S_OK 0
#endif

HRESULT OleInitialize(void* reserved);
void OleUninitialize();

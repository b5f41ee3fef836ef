#include "platform/os/ole.h"

HRESULT OleInitialize(void*) { return S_OK; }
void OleUninitialize() {}

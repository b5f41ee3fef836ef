// The engine layer's message boxes are the kit's: an OK box with no owner.
#pragma once

#include <string>

void ShowEngineMessagesInKitBoxes();

// The box of a start that cannot use the network library: OK, the error
// icon, no owner; the program ends after it.
void ShowNetworkStartFailure(const std::u16string& caption);

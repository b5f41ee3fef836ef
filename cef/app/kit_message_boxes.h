// The engine layer's message boxes are the kit's: an OK box with no owner.
#pragma once

void ShowEngineMessagesInKitBoxes();

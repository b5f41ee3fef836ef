// The icon a message box shows for its MB_ICON* flag, drawn in the kit's
// flat style: a red disc with a white cross (error), an amber triangle with
// an exclamation mark (warning), a blue disc with a question mark (question)
// or with an "i" (information).
#pragma once

#include "platform/os/win_types.h"

typedef struct _GtkWidget GtkWidget;

namespace uishell {

// The icon's colour as the screen shows it (0xRRGGBB), 0 for none.
uint32_t MessageBoxIconColour(UINT type);
// A widget drawing the icon, or null when the type names none.
GtkWidget* NewMessageBoxIcon(UINT type);

}  // namespace uishell

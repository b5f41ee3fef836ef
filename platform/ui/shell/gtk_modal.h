// Running a native GTK dialog or menu modally from kit code: the display is
// opened when the kit has not done so, the owner kit window is disabled
// meanwhile, and the UI loop keeps serving tasks and messages inside the
// dialog's nested loop (as every loop nested in a task does).
#pragma once

#include <functional>

#include "platform/os/win_types.h"

typedef struct _GtkWidget GtkWidget;

namespace uishell {

// False when there is no display or the caller is not the thread that owns
// the GTK main context (then no native dialog may be shown).
bool CanShowNativeDialogs();

// Runs `run` (which shows the dialog and returns when it has been answered)
// with `owner` disabled.
void RunModal(HWND owner, const std::function<void()>& run);
// The same for a dialog window of its own, which activating or raising the
// owner brings to the front meanwhile.
void RunModal(HWND owner, GtkWidget* dialog, const std::function<void()>& run);

// The owner's GTK window, for transient-for (null when none).
GtkWidget* OwnerWidget(HWND owner);

}  // namespace uishell

// Message boxes of the browser host; they come from the UI kit once it is
// wired here. Tests install a handler to answer them.
#pragma once

#include <functional>
#include <string>

namespace browser {

// A box with no owner and an OK button; returns when it is dismissed.
void ShowMessageBox(const std::u16string& text, const std::u16string& caption);
void SetMessageBoxHandler(std::function<void(const std::u16string&, const std::u16string&)> handler);

}  // namespace browser

#pragma once

#include <string>
#include <string_view>

// Every occurrence of `what` replaced by `by`, scanning on after each
// replacement (a replacement is never searched again); an empty `by` erases.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view by);

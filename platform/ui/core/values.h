// Reading attribute values: numbers, rectangles, sizes, booleans, colours and
// attribute lists ("name='value' other=\"value\"").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/core/ui_types.h"

namespace ui {

using AttributeList = std::vector<std::pair<std::u16string, std::u16string>>;

std::optional<int> ParseInt(std::u16string_view text);
std::optional<double> ParseDouble(std::u16string_view text);
// "l,t,r,b"; missing trailing parts are 0.
std::optional<UiRect> ParseRect(std::u16string_view text);
std::optional<UiSize> ParseSize(std::u16string_view text);
bool ParseBool(std::u16string_view text);
// "#AARRGGBB" or "#RRGGBB" (opaque); nothing for other texts.
std::optional<uint32_t> ParseArgb(std::u16string_view text);
AttributeList ParseAttributeList(std::u16string_view text);
std::vector<std::u16string> SplitBlank(std::u16string_view text);

std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view text);
std::u16string IntText(int value);

}  // namespace ui

// Reading a page's params text and writing a native's reply with the
// engine's JSON, as the page natives do.
#pragma once

#include <string>

#include "platform/cef/cef_json.h"

// A text that is not a JSON object gives an empty dictionary.
CefRefPtr<CefDictionaryValue> ParseJsonToCefDictionary(const std::string& utf8);
// The engine's writer, default options: compact, e.g. {"result":true}.
std::string CefValueToJson(CefRefPtr<CefDictionaryValue> dictionary);

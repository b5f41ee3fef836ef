// The engine's JSON reader and writer. Replies reach pages and tests byte for
// byte, so these keep the engine's rules (key order, escapes, number forms)
// rather than those of any general JSON library.
#pragma once

#include "platform/cef/cef_values.h"

enum cef_json_parser_options_t { JSON_PARSER_RFC = 0, JSON_PARSER_ALLOW_TRAILING_COMMAS = 1 };
enum cef_json_writer_options_t { JSON_WRITER_DEFAULT = 0 };

// Strict RFC 8259, any value at the top level; null on any error.
CefRefPtr<CefValue> CefParseJSON(const CefString& json, cef_json_parser_options_t options);
CefRefPtr<CefValue> CefParseJSON(const void* json, std::size_t size, cef_json_parser_options_t options);

// Compact text; empty when the value cannot be written (NaN, infinities, binary).
CefString CefWriteJSON(CefRefPtr<CefValue> value, cef_json_writer_options_t options);

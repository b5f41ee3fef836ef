#include "cef/main_window/native_params.h"

CefRefPtr<CefDictionaryValue> ParseJsonToCefDictionary(const std::string& utf8) {
  CefRefPtr<CefValue> value = CefParseJSON(utf8.data(), utf8.size(), JSON_PARSER_RFC);
  if (value && value->GetType() == VTYPE_DICTIONARY) return value->GetDictionary();
  return CefDictionaryValue::Create();
}

std::string CefValueToJson(CefRefPtr<CefDictionaryValue> dictionary) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dictionary);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

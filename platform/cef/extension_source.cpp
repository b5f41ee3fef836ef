/*
 * Splits extension code into script text without its native function declarations and a list of
 * the declared names. The scan tests each hit of the keyword; for a full declaration it copies the
 * text since the last cut and moves the copy position past it, so rejected hits stay in the
 * output.
 */
#include <algorithm>
#include <cctype>

#include "platform/cef/v8_contexts.h"

namespace cef_layer {
namespace {

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
std::size_t SkipSpace(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

ExtensionSource ParseExtensionSource(const std::string& code) {
  static const std::string kKeyword = "native";
  static const std::string kFunction = "function";
  ExtensionSource out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = code.find(kKeyword, at)) != std::string::npos) {
    // Skips the keyword at the end of a longer identifier, such as alternative.
    if (at > 0 && IdentChar(code[at - 1])) {
      at += kKeyword.size();
      continue;
    }
    std::size_t i = SkipSpace(code, at + kKeyword.size());
    // An unmoved index means that no space followed the keyword, so nativefunction does not count.
    if (i == at + kKeyword.size() || code.compare(i, kFunction.size(), kFunction) != 0) {
      at += kKeyword.size();
      continue;
    }
    std::size_t after = i + kFunction.size();
    i = SkipSpace(code, after);
    if (i == after) {
      at += kKeyword.size();
      continue;
    }
    std::size_t name_start = i;
    while (i < code.size() && IdentChar(code[i])) ++i;
    std::string name = code.substr(name_start, i - name_start);
    i = SkipSpace(code, i);
    std::size_t close = i < code.size() && code[i] == '(' ? code.find(')', i) : std::string::npos;
    if (name.empty() || close == std::string::npos) {
      at += kKeyword.size();
      continue;
    }
    i = SkipSpace(code, close + 1);
    // The closing semicolon is optional and is cut with the declaration.
    if (i < code.size() && code[i] == ';') ++i;
    out.code.append(code, copied, at - copied);
    copied = i;
    at = i;
    // A name declared twice is cut twice but listed once, in order of first appearance.
    if (std::find(out.natives.begin(), out.natives.end(), name) == out.natives.end()) out.natives.push_back(name);
  }
  out.code.append(code, copied, std::string::npos);
  return out;
}

}  // namespace cef_layer

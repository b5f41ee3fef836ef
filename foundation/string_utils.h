// Trimming, splitting, the size text of lists, and command-line options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Remove tab, line feed, vertical tab, form feed, carriage return and space
// from both ends.
void TrimW(std::u16string& text);
void Trim(std::string& text);

// Cuts at every `delimiter`, trimming each piece. An empty last piece is kept
// (a text ending in the delimiter gives one), except when it would be the only
// piece: an empty or blank text gives no pieces.
void SplitTrimW(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& pieces);
void SplitTrimBySemicolon(std::string_view text, std::vector<std::string>& pieces);

// The tokens between runs of any of `delimiters`; never an empty token.
std::vector<std::u16string> SplitByDelimiters(std::u16string_view text, std::u16string_view delimiters);

// "0KB", "999B", "0.9KB", "1.5KB", "1.0MB", "151MB", "4.6GB": decimal
// thresholds, binary divisors, one decimal cut (not rounded) below 100, and
// above it the integer part, plus one when the first decimal is not 0.
std::u16string FormatByteSize(std::uint64_t bytes);

// UTF-8 to the system code page (characters it lacks are lost).
std::string Utf8ToAnsi(std::string_view utf8);

// The value of an option such as "-page" in a command line: from the option
// to the next '-', after "=" and an opening quotation mark; a piece with a
// blank loses its last character, one with a blank and a quotation mark its
// last two. Empty when the option is absent.
std::u16string GetCmdLineParam(std::u16string_view name, std::u16string_view command_line);

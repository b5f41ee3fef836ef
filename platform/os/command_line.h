// Windows command lines and argument vectors.
//
// A Windows program receives one text and splits it itself; the Microsoft C
// runtime's rules decide what its argv is. Programs started from here get the
// argument vector those rules give, so that a stand-in sees what the Windows
// program would have seen. No shell is ever involved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// Splits a command line as the Microsoft C runtime does:
// - blanks and tabs separate arguments;
// - the first argument (the program) ends at the first blank outside
//   quotation marks; its quotation marks are dropped and backslashes are
//   plain characters;
// - in later arguments, 2n backslashes before a quotation mark give n
//   backslashes and the mark opens or closes a quoted part; 2n+1 backslashes
//   give n backslashes and a literal mark; backslashes elsewhere are literal;
//   inside a quoted part two marks in a row give one literal mark;
// - an unclosed quoted part runs to the end of the text.
std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line);

// The inverse: one argument quoted so that SplitCommandLine gives it back
// unchanged (in quotes when empty or holding a blank, a tab or a quotation
// mark; marks and the backslashes before them escaped).
std::u16string QuoteArgument(std::u16string_view argument);
// Arguments joined with one blank between them, each quoted as needed.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace os

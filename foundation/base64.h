// Base64 with the standard alphabet
// "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/" and '='
// padding.
#pragma once

#include <string>
#include <string_view>

// Writes the encoding of `length` bytes to `out` (no line breaks) and returns
// the number of characters written. The caller provides a zeroed buffer of at
// least 4 * ((length + 2) / 3) + 1 characters.
int Base64EncodeBuffer(const unsigned char* bytes, int length, char* out);
// The same into a string.
std::string Base64EncodeText(std::string_view bytes);
// With a carriage return and line feed after every 76 output characters.
std::string Base64Encode(std::string_view bytes);

// Decodes groups of four characters into `out` (room for 3 * ((length + 3) / 4)
// bytes) and returns the byte count. A character outside the alphabet (such as
// '=') ends decoding after the bytes its group completes.
int Base64DecodeBuffer(const char* text, int length, unsigned char* out);
std::string Base64DecodeText(std::string_view text);
// Wide text; carriage returns and line feeds are skipped.
std::string Base64DecodeW(std::u16string_view text);

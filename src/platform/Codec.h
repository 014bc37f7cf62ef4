#pragma once
// The Windows-1252 codec: the one table between the program's byte texts and
// Unicode. All 256 byte values map to a code point and back (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D to the control characters of the same value).
#include <string>

namespace gustel::codec {

// Code point of a Windows-1252 byte.
char32_t toCodePoint(unsigned char byte);
// Windows-1252 byte of a code point; "?" for a character it lacks.
char fromCodePoint(char32_t codePoint);

// UTF-8 to Windows-1252: a character it lacks, or a malformed sequence,
// becomes one "?".
std::string utf8ToCp1252(const std::string& utf8);
std::string cp1252ToUtf8(const std::string& cp1252);

}  // namespace gustel::codec

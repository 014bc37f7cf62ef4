#pragma once
// Byte-text basics shared by every layer. Texts are Windows-1252 bytes: one
// byte, one character.
#include <string>
#include <vector>

namespace gustel::text {

// Removes leading and trailing bytes of code 32 and lower.
std::string trim(const std::string& s);
// Upper-cases the letters a to z only; every other byte stays.
std::string upperAscii(const std::string& s);
// Folds letter case for comparisons without regard to case (a-z and the
// Windows-1252 accented letters).
std::string foldCase(const std::string& s);
bool equalsIgnoreCase(const std::string& a, const std::string& b);
// The first n characters (all of s when it is shorter).
std::string left(const std::string& s, int n);
// Splits a file's bytes into lines: a line ends at LF, CR LF or a lone CR;
// the line ends are not part of the lines; a last line without an end is
// kept, an empty file has no line.
std::vector<std::string> splitLines(const std::string& bytes);
// Line n of a line list, counted from 0; the empty text beyond the end.
std::string lineAt(const std::vector<std::string>& lines, int n);

}  // namespace gustel::text

#pragma once
// Whole-file reading and writing of byte texts.
#include <string>
#include <vector>

namespace gustel::files {

bool exists(const std::string& path);
// Reads the whole file; throws std::runtime_error with the system's error
// text when it cannot be read.
std::string readAll(const std::string& path);
// The file's lines (text::splitLines); throws as readAll.
std::vector<std::string> readLines(const std::string& path);
// Writes the bytes safely: to a temporary file in the same folder, then
// renamed over the old one. Throws std::runtime_error on failure, leaving
// any old file as it was.
void writeAllSafely(const std::string& path, const std::string& bytes);
// Removes the temporary files that writeAllSafely left for path when the
// program was stopped in the middle of a write. Returns how many.
int removeInterruptedWrites(const std::string& path);
// Lines joined, each followed by CR LF.
std::string joinCrLf(const std::vector<std::string>& lines);

}  // namespace gustel::files

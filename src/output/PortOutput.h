#pragma once
// Writing a ticket as plain text to an address: a file, a network path or a
// device such as a printer port.
#include <string>
#include <vector>

namespace gustel {

// Longest address a sending accepts.
inline constexpr size_t kMaxAddressLength = 259;

// Opens the address for writing (created, or emptied when it exists), writes
// every line followed by CR LF, bytes unchanged, and closes it. Each line
// goes out as soon as it is written, so a port receives it at once.
// boxName names the address box in error texts. Throws std::runtime_error
// when the address is empty or too long, or cannot be opened, written or
// closed; a file already opened is closed before the error leaves.
void writeLinesToAddress(const std::string& address, const std::vector<std::string>& lines,
                         const std::string& boxName);

}  // namespace gustel

#pragma once
// The network check: finds the server address from the client library's
// answer to question 6 and the network settings file SetupRede.Ini.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/MessageBox.h"

namespace gustel {

// A server address, trimmed, shorter than this counts as none.
inline constexpr std::size_t kMinServerAddressLength = 6;

// Returns the server address for the library's answer to question 6 (a null
// answer counts as the empty text):
//   - an answer that, trimmed, is "nil" or shorter than 6 characters gives
//     the empty address; the network settings file is neither read nor
//     created;
//   - otherwise, when the network settings file exists and its first line,
//     trimmed, is not empty, that line (untrimmed) is the address; a blank
//     first line leaves the answer as the address and the file unchanged;
//   - otherwise, when the file does not exist, it is created with the
//     answer, untrimmed, as its one line (ended by CR LF) and the answer is
//     the address. An existing file is never rewritten.
// A file that cannot be read or created: its error text goes to errors and
// the address is the library's answer. In every case an address that,
// trimmed, is shorter than 6 characters becomes empty.
std::string networkCheck(const std::optional<std::string>& answer6, MessageBox& errors);

}  // namespace gustel

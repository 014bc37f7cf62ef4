#pragma once
// Binding of the client library (vmq): numbered questions answered with
// texts. The program is linked against the library at load time.
#include <optional>
#include <string>

namespace gustel::clientlib {

// Asks a question; std::nullopt for a null pointer. The text is copied at
// once.
std::optional<std::string> ask(int question);

// Decodes the establishment name as the library delivers it (two
// hexadecimal digits a byte, either case). std::nullopt when the text is not
// valid hexadecimal.
std::optional<std::string> decodeName(const std::string& encoded);

}  // namespace gustel::clientlib

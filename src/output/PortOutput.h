#pragma once
// Writing a ticket to an address: as plain text to a file, a network path or
// a device such as a printer port; or to a kitchen printer named by a
// tcp:// or escpos: address (see output/EscPos.h for those forms).
#include <cstddef>
#include <string>
#include <vector>

namespace gustel {

// The note of a sending whose printer said its paper is near its end.
inline constexpr const char* kPaperNearEnd = "papel perto do fim";

// Longest address a sending accepts.
inline constexpr size_t kMaxAddressLength = 259;

// Opens the address for writing (created, or emptied when it exists), writes
// every line followed by CR LF, bytes unchanged, and closes it. Each line
// goes out as soon as it is written, so a port receives it at once.
// A tcp:// address gets the same bytes over a TCP connection; an escpos:
// address gets the ticket framed for an ESC/POS printer, the lines whose
// positions are in itemLines in double height when the address asks for it.
// A network printer whose paper is near its end still prints, a timestamped
// line on standard error tells so, and the note "papel perto do fim" is
// returned (otherwise "").
// boxName names the address box in error texts. Throws std::runtime_error
// when the address is empty or too long, or cannot be opened, written or
// closed; a file already opened is closed before the error leaves. A printer
// address that breaks its rules fails with "Endereço inválido: ...", a
// printer that cannot be reached, does not answer in time, is offline, has
// its cover open or no paper with "Impressora "ADDRESS": ..." and the reason.
std::string writeLinesToAddress(const std::string& address, const std::vector<std::string>& lines,
                                const std::string& boxName, const std::vector<size_t>& itemLines = {});

// Whether the address could take a ticket now, found out without printing:
// an escpos:// printer by its status, a tcp:// printer by a connection, a
// device (escpos:PATH, or a path that exists) by whether it can be written,
// a file by whether its folder exists and can be written. Returns "" when
// it could, otherwise why not: the printer's condition ("sem papel",
// "tampa aberta", "offline") or the error's text, without the address.
std::string addressProblem(const std::string& address);

// Whether the address reads as a sending will read it, found out without
// touching the network or writing: the scheme, host, port (1 to 65535) and
// options of a printer form, the device of escpos:PATH, and for a file path
// a folder that exists (and the path not a folder itself). Returns "" when it
// does, otherwise the reason in Portuguese, without the address.
std::string addressFormProblem(const std::string& address);

}  // namespace gustel

#pragma once
// Handing bytes to a kitchen printer on the network (TCP) or behind a device
// file, with time-outs, so that a printer that does not answer fails the
// sending instead of holding the relay. POSIX sockets and files only.
#include <chrono>
#include <cstdint>
#include <string>

#include "output/EscPos.h"

namespace gustel {

// How long connecting, a printer's answer or the taking of the next bytes may
// take before the sending fails.
inline constexpr std::chrono::milliseconds kPrinterTimeout{3000};

// Every error below is a std::runtime_error whose text starts with
// "Impressora \"" + address + "\": ", address being the text to name the
// printer by.

// Connects to host:port, writes the bytes, waits until the other end has
// received them all, and closes the connection.
void sendRawTcp(const std::string& host, uint16_t port, const std::string& bytes, const std::string& address);

// As sendRawTcp for an ESC/POS printer, asking its status (DLE EOT 1 and 4;
// DLE EOT 2 when it is offline) before the bytes and again after them. A printer that is offline, has its
// cover open or no paper fails the sending with that condition's text; when
// this happens before the bytes, none of them is sent. Returns the status
// read after the bytes (Ready; paperNearEnd when either answer said so).
PrinterStatus sendEscPosTcp(const std::string& host, uint16_t port, const std::string& bytes,
                            const std::string& address);

// Asks an ESC/POS printer on the network for its status without printing:
// connects, asks as sendEscPosTcp does before the bytes, and closes. Fails as
// sendEscPosTcp does for a printer that cannot be reached, does not answer,
// is offline, has its cover open or no paper.
PrinterStatus askEscPosTcp(const std::string& host, uint16_t port, const std::string& address);

// Connects to a raw print server and closes the connection again, sending
// nothing.
void connectRawTcp(const std::string& host, uint16_t port, const std::string& address);

// Opens an existing device file (a USB or serial printer) for writing and
// writes the bytes; a terminal device gets them unchanged (no output
// processing), and its output is drained before closing.
void writeToPrinterDevice(const std::string& path, const std::string& bytes, const std::string& address);

}  // namespace gustel

#pragma once
// Kitchen printers addressed by network or as ESC/POS devices: the forms an
// address may take besides a file or device path, and the bytes sent to such
// a printer. Nothing here touches a socket or a file; NetworkPrinter does.
//
// Address forms (the scheme's letter case does not matter):
//   tcp://HOST:PORT           the ticket's lines as they are (CR LF after each)
//                             over a TCP connection, as a raw print server
//                             (port 9100) expects; no options.
//   escpos://HOST:PORT[?OPT]  the ticket framed for an ESC/POS printer on the
//                             network; its status is asked before and after.
//   escpos:PATH[?OPT]         the same framing written to a device file (a USB
//                             or serial printer, such as /dev/usb/lp0); the
//                             device must exist.
// HOST is a name, an IPv4 address or an IPv6 address in brackets; PORT is 1 to
// 65535. OPT is NAME=VALUE pairs joined by "&":
//   codepage=N     the printer's number for Windows-1252 (ESC t N), 0 to 255;
//                  16 by default (WPC1252 on most printers)
//   cut=0|1        partial cut after the ticket (GS V 66 0); 1 by default
//   double=0|1     the kitchen ticket's product-name lines in double height
//                  (GS ! 1); 0 by default
//   beep=0|1       sound the buzzer after the ticket; 0 by default
//   buzzer=escb|bel|pulse
//                  the buzzer command of the printer model, with beep=1 only:
//                  escb ESC B 3 3 (the built-in buzzer of most thermal
//                  printers, the default), bel the BEL character, pulse ESC p 0
//                  50 250 (a kitchen bell on the cash-drawer connector)
// Any other address starting with "tcp:" or "escpos:" is an invalid address;
// every address not starting so is a path.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gustel {

enum class BuzzerForm { EscB, Bel, Pulse };

struct EscPosOptions {
    int codePage = 16;
    bool cut = true;
    bool doubleHeight = false;
    bool beep = false;
    BuzzerForm buzzer = BuzzerForm::EscB;
};

struct PrinterAddress {
    enum class Kind { RawTcp, EscPosTcp, EscPosDevice };
    Kind kind = Kind::RawTcp;
    std::string host;    // RawTcp, EscPosTcp (brackets of an IPv6 address removed)
    uint16_t port = 0;   // RawTcp, EscPosTcp
    std::string device;  // EscPosDevice
    EscPosOptions options;
};

// The printer an address names, or nothing for a path. Throws
// std::runtime_error "Endereço inválido: ..." for an address in one of the
// printer forms that breaks its rules (a bad port, an unknown option ...).
std::optional<PrinterAddress> parsePrinterAddress(const std::string& address);

// The lines, each followed by CR LF, bytes unchanged: what a path and a
// tcp:// address receive.
std::string plainTicketBytes(const std::vector<std::string>& lines);

// The ticket framed for an ESC/POS printer: ESC @, ESC t codepage, every line
// followed by CR LF, then the cut and the buzzer as the options ask. Bytes
// below 32 inside a line become blanks, so that no text can act as a printer
// command. The lines whose positions are in itemLines print in double height
// when options.doubleHeight is set.
std::string escPosTicketBytes(const std::vector<std::string>& lines, const std::vector<size_t>& itemLines,
                              const EscPosOptions& options);

// The real-time status question DLE EOT n (n = 1 printer, 2 offline cause,
// 4 roll paper sensor).
std::string statusQuestion(int n);

// A printer's answers to the three status questions.
struct PrinterStatus {
    enum class Condition { Ready, Offline, CoverOpen, PaperOut };
    Condition condition = Condition::Ready;
    bool paperNearEnd = false;
};

// Reads the answers to DLE EOT 1, 2 and 4 by the bits that carry a meaning;
// the fixed bits (1 and 4 set, 0 and 7 clear) are not required, so that a
// printer that sets them otherwise still prints. A cover open counts before
// a paper end, and both before a printer that is only offline.
PrinterStatus decodePrinterStatus(uint8_t printer, uint8_t offlineCause, uint8_t paper);

// "sem papel", "tampa aberta", "offline" (Windows-1252); empty for Ready.
std::string conditionText(PrinterStatus::Condition c);

}  // namespace gustel

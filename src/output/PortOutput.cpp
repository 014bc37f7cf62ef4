/*
 * Sends ticket lines to an address and checks addresses beforehand. parsePrinterAddress decides
 * each time whether an address names a network or device printer, which sendToPrinter handles, or
 * a plain path, which is written with stdio. addressFormProblem checks only form and existence,
 * while addressProblem also probes the printer or the path's write permission. Error texts from
 * the parser and from NetworkPrinter carry the address, so helpers strip it off for the problem
 * functions, which return reasons without it.
 */
#include "output/PortOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "output/EscPos.h"
#include "output/NetworkPrinter.h"
#include "platform/Log.h"

namespace gustel {

namespace {

// Reads errno when it is called, so it must be built before any later call, such as fclose, can
// change errno.
std::runtime_error addressError(const std::string& what, const std::string& address) {
    return std::runtime_error(what + " \"" + address + "\": " + systemErrorText(errno));
}

std::string sendToPrinter(const PrinterAddress& printer, const std::string& address,
                          const std::vector<std::string>& lines, const std::vector<size_t>& itemLines) {
    // Only EscPosTcp gets a status back; the other two kinds return an empty note. A TCP ESC/POS
    // printer near the end of its paper has still printed, so the note is logged and returned
    // rather than thrown.
    switch (printer.kind) {
        case PrinterAddress::Kind::RawTcp:
            sendRawTcp(printer.host, printer.port, plainTicketBytes(lines), address);
            return {};
        case PrinterAddress::Kind::EscPosTcp: {
            const PrinterStatus s = sendEscPosTcp(
                printer.host, printer.port, escPosTicketBytes(lines, itemLines, printer.options), address);
            if (!s.paperNearEnd) return {};
            logLine("Impressora \"" + address + "\": " + kPaperNearEnd);
            return kPaperNearEnd;
        }
        case PrinterAddress::Kind::EscPosDevice:
            writeToPrinterDevice(printer.device, escPosTicketBytes(lines, itemLines, printer.options),
                                 address);
            return {};
    }
    // Reached only for a kind value outside the three enumerators.
    return {};
}

// An error of NetworkPrinter without its "Impressora "ADDRESS": " start.
std::string withoutPrinterName(const std::string& error, const std::string& address) {
    const std::string start = "Impressora \"" + address + "\": ";
    return error.rfind(start, 0) == 0 ? error.substr(start.size()) : error;
}

// The folder a path names its file in.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // Both slash kinds count: 'a/b.txt' gives 'a', 'b.txt' gives '.', and '/b.txt' gives '/'.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

const std::string kFolderNotFile = "\xE9 uma pasta, n\xE3o um arquivo";

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the path can be written: the file (or device) itself when it
// exists, otherwise its folder.
std::string pathProblem(const std::string& path) {
    // An existing path, file or device, must itself be writable; errno from the failed access
    // gives the reason.
    if (isFolder(path)) return kFolderNotFile;
    if (::access(path.c_str(), F_OK) == 0) {
        if (::access(path.c_str(), W_OK) == 0) return {};
        return systemErrorText(errno);
    }
    // A path not yet there is judged by its folder's write permission, and the folder is named in
    // the text.
    const std::string folder = folderOf(path);
    if (::access(folder.c_str(), W_OK) == 0) return {};
    return "pasta \"" + folder + "\": " + systemErrorText(errno);
}

// A path a file can be created at: not a folder, in a folder that exists.
std::string pathFormProblem(const std::string& path) {
    // Unlike pathProblem, this checks no permissions: only that an existing path is not a folder,
    // and that a new one's folder exists and is a folder.
    if (isFolder(path)) return kFolderNotFile;
    if (::access(path.c_str(), F_OK) == 0) return {};
    const std::string folder = folderOf(path);
    if (::access(folder.c_str(), F_OK) != 0) return "a pasta \"" + folder + "\" n\xE3o existe";
    if (!isFolder(folder)) return "\"" + folder + "\" n\xE3o \xE9 uma pasta";
    return {};
}

// The reason of an "Endereço inválido: "ADDRESS": reason" error.
std::string invalidReason(const std::string& error, const std::string& address) {
    const std::string start = "\"" + address + "\": ";
    // Searched anywhere rather than as a prefix, because the reason follows an 'Endereço inválido:
    // ' start; when the quoted address is absent, the whole text is kept.
    const size_t at = error.find(start);
    return at == std::string::npos ? error : error.substr(at + start.size());
}

}  // namespace

std::string addressFormProblem(const std::string& address) {
    // The length and NUL checks come before parsing, each with its own reason; a NUL would also
    // cut the path short at c_str().
    if (address.empty()) return "endere\xE7o vazio";
    if (address.size() > kMaxAddressLength)
        return "mais de " + std::to_string(kMaxAddressLength) + " caracteres";
    if (address.find('\0') != std::string::npos) return "endere\xE7o inv\xE1lido";
    try {
        // No value means the address is not a printer form and is read as a file path; a parse
        // error thrown here yields only its reason.
        const auto printer = parsePrinterAddress(address);
        if (!printer) return pathFormProblem(address);
        // An escpos: device path must exist; its write permission is left to addressProblem.
        if (printer->kind == PrinterAddress::Kind::EscPosDevice &&
            ::access(printer->device.c_str(), F_OK) != 0)
            return "o dispositivo \"" + printer->device + "\" n\xE3o existe";
    } catch (const std::exception& e) {
        return invalidReason(e.what(), address);
    }
    return {};
}

std::string addressProblem(const std::string& address) {
    if (address.empty()) return "endere\xE7o vazio";
    if (address.size() > kMaxAddressLength || address.find('\0') != std::string::npos)
        return "endere\xE7o inv\xE1lido";
    try {
        // Each kind is probed without printing: a TCP connection, an ESC/POS status question, or a
        // write-permission check on the device. A failure from parsing or from a probe arrives as
        // an exception whose text loses the printer prefix.
        const auto printer = parsePrinterAddress(address);
        if (!printer) return pathProblem(address);
        switch (printer->kind) {
            case PrinterAddress::Kind::RawTcp: connectRawTcp(printer->host, printer->port, address); break;
            case PrinterAddress::Kind::EscPosTcp: askEscPosTcp(printer->host, printer->port, address); break;
            case PrinterAddress::Kind::EscPosDevice:
                if (::access(printer->device.c_str(), W_OK) != 0) return systemErrorText(errno);
                break;
        }
    } catch (const std::exception& e) {
        return withoutPrinterName(e.what(), address);
    }
    return {};
}

std::string writeLinesToAddress(const std::string& address, const std::vector<std::string>& lines,
                                const std::string& boxName, const std::vector<size_t>& itemLines) {
    if (address.empty()) throw std::runtime_error("O endere\xE7o de " + boxName + " est\xE1 vazio");
    if (address.size() > kMaxAddressLength)
        throw std::runtime_error("O endere\xE7o de " + boxName + " tem mais de " +
                                 std::to_string(kMaxAddressLength) + " caracteres");
    if (address.find('\0') != std::string::npos)
        throw std::runtime_error("O endere\xE7o de " + boxName + " cont\xE9m um caractere nulo");

    if (const auto printer = parsePrinterAddress(address))
        return sendToPrinter(*printer, address, lines, itemLines);

    // errno is cleared so the text reflects only this fopen; 'wb' creates the file or empties an
    // existing one.
    errno = 0;
    std::FILE* f = std::fopen(address.c_str(), "wb");
    if (!f) throw addressError("N\xE3o foi poss\xEDvel abrir o endere\xE7o", address);
    // Unbuffered: every line reaches the file or device when it is written.
    std::setvbuf(f, nullptr, _IONBF, 0);
    for (const auto& line : lines) {
        // Lines go out unchanged, each followed by CR LF, the last included.
        std::string out = line + "\r\n";
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
            // The error is built before fclose, so fclose cannot change the errno it quotes.
            auto e = addressError("N\xE3o foi poss\xEDvel escrever no endere\xE7o", address);
            std::fclose(f);
            throw e;
        }
    }
    // A failing close is also thrown, after all lines were written.
    if (std::fclose(f) != 0) throw addressError("N\xE3o foi poss\xEDvel fechar o endere\xE7o", address);
    return {};
}

}  // namespace gustel

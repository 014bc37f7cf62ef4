/*
 * Prints ticket lines through Qt's print support and reports the print system's printers. A
 * position indexes the list availablePrinterNames returns, the same list names() gives out, and a
 * negative position means the default printer; problem() and print() pick their printer the same
 * way. print() draws the lines in a fixed-pitch font, wrapping them character by character to the
 * page width and starting new pages as each one fills.
 */
#include "output/QtPrinters.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

#include "platform/QtCodec.h"

namespace gustel {

QFont ticketFont(const std::string& fontFace, int fontSize) {
    QString face = toQString(fontFace);
    QFont font(face);
    // When the face is not installed, the system's fixed-pitch family follows it as a fallback;
    // the typewriter hint and fixed pitch ask for a monospaced match either way.
    if (!QFontDatabase::hasFamily(face)) {
        QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        font.setFamilies({face, fixed});
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(fontSize >= 1 ? fontSize : 7);
    return font;
}

std::vector<std::string> QtPrinters::names() {
    std::vector<std::string> out;
    // Same order as the list that positions index in problem() and print().
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(fromQString(n));
    return out;
}

std::optional<std::string> QtPrinters::problem(int position) {
    QPrinterInfo info;
    if (position < 0) {
        info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) return std::string("sem impressora padr\xE3o");
    } else {
        const QStringList available = QPrinterInfo::availablePrinterNames();
        if (position >= available.size()) return std::string("impressora n\xE3o instalada");
        info = QPrinterInfo::printerInfo(available[position]);
        if (info.isNull()) return std::string("impressora n\xE3o instalada");
    }
    // The print system's queue: stopped (or in error) takes no job.
    if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
        return std::string("fila parada");
    // An engaged empty string, never std::nullopt, means the printer can take a job.
    return std::string();
}

namespace {

// Splits a line into pieces no wider than the width, character by character;
// every piece holds at least one character.
QStringList wrapByCharacters(const QString& line, const QFontMetrics& fm, int width) {
    QStringList pieces;
    QString piece;
    for (QChar c : line) {
        // A piece is closed only once it holds a character, so a character wider than the whole
        // width still forms its own piece; with room for three, 'abcdef' gives 'abc' and 'def'.
        if (!piece.isEmpty() && fm.horizontalAdvance(piece + c) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += c;
    }
    // An empty line yields one empty piece, so it still takes a line step.
    pieces << piece;
    return pieces;
}

std::runtime_error printError(const std::string& text, const QString& printer) {
    return std::runtime_error(text + " (" + fromQString(printer) + ")");
}

}  // namespace

void QtPrinters::print(int position, const std::vector<std::string>& lines, const std::string& fontFace,
                       int fontSize) {
    QPrinterInfo info;
    if (position < 0) {
        info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) throw std::runtime_error("There is no default printer currently selected");
    } else {
        const QStringList available = QPrinterInfo::availablePrinterNames();
        if (position >= available.size()) throw std::runtime_error("Printer selected is not valid");
        info = QPrinterInfo::printerInfo(available[position]);
        if (info.isNull()) throw std::runtime_error("Printer selected is not valid");
    }

    QPrinter printer(info, QPrinter::HighResolution);
    QString title = QCoreApplication::applicationName();
    printer.setDocName(title.isEmpty() ? QStringLiteral("Ticket") : title);

    QPainter painter;
    if (!painter.begin(&printer)) throw printError("The print job could not be started", info.printerName());
    try {
        painter.setFont(ticketFont(fontFace, fontSize));
        // Metrics are taken for the printer device, so line spacing and widths are in the same
        // units as the page width and height.
        const QFontMetrics fm(painter.font(), &printer);
        const int width = printer.width();
        const int height = printer.height();
        const int step = fm.lineSpacing();
        int y = 0;
        for (const std::string& line : lines) {
            for (const QString& piece : wrapByCharacters(toQString(line), fm, width)) {
                // A page breaks only when it already holds a line, so the first line goes on the
                // current page even when one line is taller than the page.
                if (y > 0 && y + step > height) {
                    if (!printer.newPage())
                        throw printError("A new page could not be started", info.printerName());
                    y = 0;
                }
                // y is the top of the line; text is drawn at its baseline, one ascent below.
                painter.drawText(0, y + fm.ascent(), piece);
                y += step;
            }
        }
    } catch (...) {
        // The job is dropped whole, so the printer is free for the next one.
        printer.abort();
        painter.end();
        throw;
    }
    // end() finishes the job; its failure is the only error reported after all lines were drawn.
    if (!painter.end()) throw printError("The print job could not be finished", info.printerName());
}

}  // namespace gustel

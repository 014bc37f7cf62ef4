#pragma once
// The preview window: shows a finished ticket instead of printing it; from it
// the user prints the ticket on a printer of his choice, saves it as a
// document, or closes it. Created, shown modally and destroyed by one sending.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QToolBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/Devices.h"
#include "output/Ticket.h"

namespace gustel {

// What the preview window asks of the outside; each one left empty takes the
// real thing: the print system, the file-save dialog, the general error
// handler.
struct PreviewHooks {
    Printers* printers = nullptr;
    // The file name chosen in the save dialog; empty when cancelled.
    std::function<QString(QWidget* parent)> saveFileName;
    std::function<void(const std::string& text)> showError;
};

class TFormVisao : public QDialog {
    Q_OBJECT
public:
    using Hooks = PreviewHooks;

    explicit TFormVisao(QWidget* parent = nullptr, Hooks hooks = {});
    ~TFormVisao() override;

    // Puts the whole ticket text into impcupom; it shows in the window's own
    // font.
    void setTicket(const TicketBuffer& ticket);
    // The lines of impcupom, first to last.
    std::vector<std::string> lines() const;
    // The font face of impcupom (Windows-1252 bytes) and its size in points.
    const std::string& fontFace() const { return fontFace_; }
    int fontSize() const;

    QToolBar* ToolBar1;
    QPushButton* BitBtn1;
    QComboBox* ComboBox2;
    QPushButton* Imprimir;
    QPushButton* BitBtn2;
    QTextEdit* impcupom;
    std::vector<std::string> Memo4;

    void FormCreate();
    void BitBtn1Click();
    void ImprimirClick();
    void BitBtn2Click();

private:
    void showError(const std::string& text);

    Hooks hooks_;
    std::unique_ptr<Printers> ownPrinters_;
    std::string fontFace_ = "Lucida Console";
};

// The preview window of a sending: a TFormVisao created for one ticket, shown
// modally and destroyed when the user has closed it.
class QtPreviewWindow : public PreviewWindow {
public:
    explicit QtPreviewWindow(QWidget* parent = nullptr) : parent_(parent) {}
    void show(const TicketBuffer& ticket) override;

private:
    QWidget* parent_;
};

}  // namespace gustel

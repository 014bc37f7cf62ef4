#pragma once
// The connection error window: shown modally when the main database cannot
// be opened at the server address.
#include <QDialog>
#include <string>

#include "ui_UnitErro.h"

namespace gustel {

// The controls come from UnitErro.ui (Ui::FormErro): Label1, Label2 (Arial
// 19 px), Label3, Label4, Label5 (Arial 13 px), BitBtn1 "Abortar" (lower
// left) and BitBtn2 "Conectar" (lower right, the default button).
class TFormErro : public QDialog, public Ui::FormErro {
    Q_OBJECT

public:
    // serverAddress is shown untrimmed; below the window's texts and
    // buttons, LabelErro gives the client's own error text, so that a wrong
    // password is not taken for a network fault.
    explicit TFormErro(const std::string& serverAddress, const std::string& error = {},
                       QWidget* parent = nullptr);

    QLabel* LabelErro = nullptr;

    // True once "Abortar" was pressed: the program is to end after start-up.
    bool abortRequested() const { return abortRequested_; }

    // Shows the window modally for the address; true when "Abortar" was
    // pressed. Any other way of closing it counts as "Conectar".
    static bool showFor(const std::string& serverAddress, const std::string& error = {},
                        QWidget* parent = nullptr);

    // Handlers.
    void BitBtn1Click();  // "Abortar"
    void BitBtn2Click();  // "Conectar"

private:
    bool abortRequested_ = false;
};

}  // namespace gustel

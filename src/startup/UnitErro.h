#pragma once
// The connection error window: shown modally when the main database cannot
// be opened at the server address.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace gustel {

class TFormErro : public QDialog {
    Q_OBJECT

public:
    // serverAddress is shown untrimmed.
    explicit TFormErro(const std::string& serverAddress, QWidget* parent = nullptr);

    // True once "Abortar" was pressed: the program is to end after start-up.
    bool abortRequested() const { return abortRequested_; }

    // Shows the window modally for the address; true when "Abortar" was
    // pressed. Any other way of closing it counts as "Conectar".
    static bool showFor(const std::string& serverAddress, QWidget* parent = nullptr);

    // Handlers.
    void BitBtn1Click();  // "Abortar"
    void BitBtn2Click();  // "Conectar"

    QLabel *Label1, *Label2;           // Arial 19 px
    QLabel *Label3, *Label4, *Label5;  // Arial 13 px
    QPushButton* BitBtn1;              // "Abortar", lower left
    QPushButton* BitBtn2;              // "Conectar", lower right

private:
    bool abortRequested_ = false;
};

}  // namespace gustel

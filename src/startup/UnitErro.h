#pragma once
// The connection error window: shown when the main database cannot be
// opened at the server address. It does not hold the relay: while it shows,
// the relay goes on with the tablet database and the lists kept, and the
// window tries the server again by itself and closes once it answers.
#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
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

    // What the window does while it shows (whileRetrying): every `every` it
    // asks serverAnswers (on a thread of its own; it must be bounded) and
    // closes once the server answers; "Conectar" (or closing it any other
    // way) calls conectar, "Abortar" calls abortar.
    struct Retry {
        std::function<bool()> serverAnswers;
        std::function<void()> conectar;
        std::function<void()> abortar;
        std::chrono::milliseconds every{5000};
    };
    // Shows the window, not modal, and returns at once; it deletes itself
    // once closed.
    static TFormErro* whileRetrying(const std::string& serverAddress, const std::string& error, Retry retry,
                                    QWidget* parent = nullptr);
    ~TFormErro() override;

    // Shows the window modally for the address; true when "Abortar" was
    // pressed. Any other way of closing it counts as "Conectar".
    static bool showFor(const std::string& serverAddress, const std::string& error = {},
                        QWidget* parent = nullptr);

    // Handlers.
    void BitBtn1Click();  // "Abortar"
    void BitBtn2Click();  // "Conectar"

protected:
    void done(int result) override;

private:
    void tryServer();
    bool abortRequested_ = false;
    bool answered_ = false;  // closed because the server answered
    std::unique_ptr<Retry> retry_;
    bool tryRunning_ = false;
};

}  // namespace gustel

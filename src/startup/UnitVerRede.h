#pragma once
// The network check window: the network check runs when it is created; it
// opens minimised, is shown modally and closes itself on the first tick of
// its 1 ms timer.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "platform/MessageBox.h"

class QTimer;

namespace gustel {

// Errors of the start-up shown through the application's general error
// handler.
class GeneralErrorMessages : public MessageBox {
public:
    void show(const std::string& text) override;
};

class TFormVerRede : public QDialog {
    Q_OBJECT

public:
    // The client library's answer to question 6.
    using Answer = std::function<std::optional<std::string>()>;

    // Runs the network check (FormCreate): finds the server address.
    // Errors of the network settings file go to errors.
    explicit TFormVerRede(MessageBox& errors, QWidget* parent = nullptr, Answer answer6 = {});

    // Creates the window, shows it modally until it closes itself and
    // returns the server address it found.
    static std::string runCheck(MessageBox& errors, QWidget* parent = nullptr);

    void Timer1Timer();

    QTimer* Timer1;

    // After every check either empty or, trimmed, at least 6 characters
    // long; untrimmed.
    const std::string& serverAddress() const { return serverAddress_; }

private:
    void FormCreate(MessageBox& errors, const Answer& answer6);

    std::string serverAddress_;
};

}  // namespace gustel

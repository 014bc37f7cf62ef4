#pragma once
// The application's general error handler: shows the error's own text in a
// message box captioned with the application title, and writes the same text
// with a timestamp as one line to standard error.
#include <string>

#include "platform/MessageBox.h"

namespace gustel {

void showGeneralError(const std::string& text);

// Asks the operator before a step that cannot be undone: a question box
// captioned with the application title, with the buttons yes and no (no is
// the default, and Escape or closing the box answer it). True for yes.
bool askOperator(const std::string& text, const std::string& yes, const std::string& no);

// MessageBox implementation over QMessageBox (application title as caption).
class QtMessageBox : public MessageBox {
public:
    void show(const std::string& text) override;
};

}  // namespace gustel

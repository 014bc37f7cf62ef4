#pragma once
// The application's general error handler: shows the error's own text in a
// message box captioned with the application title, and writes the same text
// with a timestamp as one line to standard error.
#include <string>

#include "platform/MessageBox.h"

namespace gustel {

void showGeneralError(const std::string& text);

// MessageBox implementation over QMessageBox (application title as caption).
class QtMessageBox : public MessageBox {
public:
    void show(const std::string& text) override;
};

}  // namespace gustel

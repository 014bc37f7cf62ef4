#pragma once
// The data module: owns the main-database connection Logon. Its creation
// runs the network check and opens the main database, falling back to the
// local path after the connection error window.
#include <QObject>
#include <functional>
#include <string>

#include "data/Firebird.h"
#include "platform/MessageBox.h"
#include "platform/Regional.h"
#include "startup/MainDatabase.h"

namespace gustel {

class TLogon : public QObject {
    Q_OBJECT

public:
    // Runs DataModuleCreate with the network check window, the connection
    // error window and the general error handler.
    explicit TLogon(RegionalSettings regional, QObject* parent = nullptr);

    // The same with the pieces given (tests): the network check returns the
    // server address; errors receives the client's error text when the
    // fall-back fails too.
    struct Parts {
        std::function<std::string()> networkCheck;
        ConnectionErrorWindow errorWindow;
        MessageBox* errors = nullptr;
    };
    TLogon(RegionalSettings regional, Parts parts, QObject* parent = nullptr);

    db::Connection Logon;

private:
    void DataModuleCreate(const Parts& parts);
};

}  // namespace gustel

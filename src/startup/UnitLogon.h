#pragma once
// The data module: owns the main-database connection Logon. Its creation
// runs the network check and opens the main database at the server address;
// when that fails, the connection error window comes with the main window
// (serverFailure), and the relay goes on meanwhile.
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "data/Firebird.h"
#include "platform/Regional.h"
#include "startup/MainDatabase.h"

namespace gustel {

class TLogon : public QObject {
    Q_OBJECT

public:
    // Runs DataModuleCreate with the network check window.
    explicit TLogon(RegionalSettings regional, QObject* parent = nullptr);

    // The same with the network check given (tests): it returns the server
    // address.
    struct Parts {
        std::function<std::string()> networkCheck;
    };
    TLogon(RegionalSettings regional, Parts parts, QObject* parent = nullptr);

    db::Connection Logon;
    // The server address of the network check ("" when there is none).
    std::string serverAddress;
    // The server address did not open: the client's error text (what the
    // connection error window shows); nullopt otherwise.
    std::optional<std::string> serverFailure;

private:
    void DataModuleCreate(const Parts& parts);
};

}  // namespace gustel

#pragma once
// The operator's words for a failure of the start or of a relay cycle: what
// failed and where, what to try, and below it the error's own text (the
// database server's, the system's). The main window shows them in its
// failure box; its status line and the log say the same headline.
#include <string>

#include "data/Firebird.h"

namespace gustel {

struct FailureText {
    // The same failure keeps its key while it lasts, whatever its detail
    // says from one cycle to the next.
    std::string key;
    std::string headline;  // "Não foi possível abrir o banco do tablet: /srv/.../VELMPALMS.FDB"
    std::string advice;    // "Verifique se o arquivo existe e se o servidor Firebird está ligado."
    std::string detail;    // the error's own text

    // Headline, advice, and the detail on a line below.
    std::string boxText() const;
};

// Where the failure happened, as the window knows it: the texts of both
// database connections, whether the install folder is there and where the
// log goes.
struct FailurePlaces {
    const db::Connection* tablet = nullptr;  // LogonP
    std::string tabletPath;                  // its file, as the operator looks for it
    const db::Connection* main = nullptr;    // Logon
    std::string installFolder;
    bool installFolderMissing = false;
    std::string logFile;  // "" when there is none
};

// error is the text of the failure as the start or the relay gives it: a
// database that cannot be reached comes as "Banco de dados <which> (<text>):
// <server's text>" (RelayState::databaseErrorText).
FailureText describeFailure(const std::string& error, const FailurePlaces& places);

// "1 item", "2 itens": a count with its noun in agreement.
std::string countOf(size_t n, const char* one, const char* many);

}  // namespace gustel

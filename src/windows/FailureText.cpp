/*
 * Maps a failure's error text to the operator's words. describeFailure checks, in order, a missing
 * install folder, a tablet database error and a main database error, and otherwise reports a
 * failed cycle. The database cases are recognized by serverText, which rebuilds the relay's own
 * error prefix for that connection and compares it with the start of the error.
 */
#include "windows/FailureText.h"

#include "relay/Relay.h"

namespace gustel {

namespace {

// The server's text of a database error named by the relay, when error is
// one for the connection whose database text is given.
bool serverText(const std::string& error, const char* which, const db::Connection* c, std::string& out) {
    if (!c) return false;
    // The prefix is the relay's error text with an empty server part, so an error starting with it
    // belongs to this connection and the rest is the server's text. A null connection never
    // matches.
    const std::string prefix = RelayState::databaseErrorText(*c, which, "");
    if (error.rfind(prefix, 0) != 0) return false;
    out = error.substr(prefix.size());
    return true;
}

std::string logPlace(const FailurePlaces& places) {
    return places.logFile.empty() ? std::string(
                                        "O registro do programa n\xE3o p\xF4"
                                        "de ser aberto.")
                                  : "O registro do programa est\xE1 em " + places.logFile + ".";
}

}  // namespace

std::string FailureText::boxText() const { return headline + ". " + advice + "\n\n" + detail; }

FailureText describeFailure(const std::string& error, const FailurePlaces& places) {
    FailureText f;
    f.detail = error;
    std::string server;
    if (places.installFolderMissing) {
        f.key = "installFolder";
        f.headline = "A pasta de instala\xE7\xE3o n\xE3o existe: " + places.installFolder;
        f.advice =
            "Verifique a vari\xE1vel de ambiente VELMORA_BARES, que indica a pasta com VELMPALMS.FDB, "
            "VELMGUSTEL16.FDB e ImpPalm.INI, e inicie o programa de novo. " +
            logPlace(places);
    } else if (serverText(error, "do tablet", places.tablet, server)) {
        f.key = "tablet";
        f.headline = "N\xE3o foi poss\xEDvel abrir o banco do tablet: " + places.tabletPath;
        f.advice = "Verifique se o arquivo existe e se o servidor Firebird est\xE1 ligado.";
        // For database failures the detail keeps only the server's text, since the headline
        // already names the database.
        f.detail = server;
    } else if (serverText(error, "principal", places.main, server)) {
        f.key = "main";
        f.headline = "N\xE3o foi poss\xEDvel abrir o banco principal: " + places.main->databaseText();
        f.advice =
            "Verifique se o arquivo existe, se o servidor Firebird est\xE1 ligado e se este computador "
            "alcan\xE7"
            "a o servidor na rede. Os pedidos esperam no banco do tablet.";
        f.detail = server;
    } else {
        // A failed cycle's key carries the error itself, so a different error counts as a new
        // failure, while the database keys stay the same whatever the server says.
        f.key = "cycle:" + error;
        f.headline = "O ciclo do repasse falhou";
        f.advice =
            "O repasse tenta de novo sozinho; se o erro continuar, avise o suporte. " + logPlace(places);
    }
    return f;
}

std::string countOf(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace gustel

// The operator's words for a failure: what failed and where, what to try,
// the server's own text below, and the same key while the same failure lasts.
#include <gtest/gtest.h>

#include <string>

#include "relay/Relay.h"
#include "windows/FailureText.h"

using namespace gustel;

namespace {

struct Places {
    db::Connection tablet{"127.0.0.1:/srv/bar/VELMPALMS.FDB", "SYSDBA", "x"};
    db::Connection main{"10.0.0.5:/srv/bar/VELMGUSTEL16.FDB", "SYSDBA", "x"};
    FailurePlaces places(bool folderMissing = false) const {
        FailurePlaces p;
        p.tablet = &tablet;
        p.tabletPath = "/srv/bar/VELMPALMS.FDB";
        p.main = &main;
        p.installFolder = "/srv/bar";
        p.installFolderMissing = folderMissing;
        p.logFile = "/home/ana/.local/state/gustel-tablet/gustel-tablet.log";
        return p;
    }
};

}  // namespace

TEST(FailureText, NamesWhatFailedWhereAndWhatToTry) {
    const Places p;
    const std::string server = "I/O error during \"open\" operation for file \"/srv/bar/VELMPALMS.FDB\"";
    struct Case {
        std::string error;
        bool folderMissing;
        std::string key, headline, adviceHas, detail;
    };
    const Case cases[] = {
        {RelayState::databaseErrorText(p.tablet, "do tablet", server), false, "tablet",
         "N\xE3o foi poss\xEDvel abrir o banco do tablet: /srv/bar/VELMPALMS.FDB",
         "Verifique se o arquivo existe e se o servidor Firebird est\xE1 ligado.", server},
        {RelayState::databaseErrorText(p.main, "principal", "connection refused"), false, "main",
         "N\xE3o foi poss\xEDvel abrir o banco principal: 10.0.0.5:/srv/bar/VELMGUSTEL16.FDB",
         "servidor Firebird", "connection refused"},
        // Another database's text is no failure of these two.
        {"Banco de dados do tablet (127.0.0.1:/outro/VELMPALMS.FDB): x", false,
         "cycle:Banco de dados do tablet (127.0.0.1:/outro/VELMPALMS.FDB): x", "O ciclo do repasse falhou",
         "/home/ana/.local/state/gustel-tablet/gustel-tablet.log",
         "Banco de dados do tablet (127.0.0.1:/outro/VELMPALMS.FDB): x"},
        {"Dynamic SQL Error", false, "cycle:Dynamic SQL Error", "O ciclo do repasse falhou", "tenta de novo",
         "Dynamic SQL Error"},
        // Without the install folder nothing else matters: it names the
        // variable and where the log went.
        {RelayState::databaseErrorText(p.tablet, "do tablet", server), true, "installFolder",
         "A pasta de instala\xE7\xE3o n\xE3o existe: /srv/bar", "VELMORA_BARES",
         RelayState::databaseErrorText(p.tablet, "do tablet", server)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const FailureText f = describeFailure(c.error, p.places(c.folderMissing));
        EXPECT_EQ(f.key, c.key);
        EXPECT_EQ(f.headline, c.headline);
        EXPECT_NE(f.advice.find(c.adviceHas), std::string::npos) << f.advice;
        EXPECT_EQ(f.detail, c.detail);
        // The box: headline and advice, the error's own text on a line below.
        EXPECT_EQ(f.boxText(), c.headline + ". " + f.advice + "\n\n" + c.detail);
    }
    const FailureText folder = describeFailure("x", p.places(true));
    EXPECT_NE(folder.advice.find("gustel-tablet.log"), std::string::npos) << folder.advice;

    // The same failure with another server text keeps its key.
    EXPECT_EQ(describeFailure(RelayState::databaseErrorText(p.tablet, "do tablet", "a"), p.places()).key,
              describeFailure(RelayState::databaseErrorText(p.tablet, "do tablet", "b"), p.places()).key);
}

TEST(FailureText, CountsAgreeInNumber) {
    EXPECT_EQ(countOf(0, "item", "itens"), "0 itens");
    EXPECT_EQ(countOf(1, "item", "itens"), "1 item");
    EXPECT_EQ(countOf(2, "item", "itens"), "2 itens");
    EXPECT_EQ(countOf(1, "conta", "contas"), "1 conta");
}

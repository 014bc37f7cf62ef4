#pragma once
// An install folder for the built program in end-to-end tests.
#include <string>
#include <vector>

#include "Programs.h"
#include "TestDatabases.h"

namespace gustel::test {

// Main database with table 000012 and waiter 1 ("Ana"); the client library's
// answers; a settings file sending printer slot 1 to the address k1.
// mainText receives the main database's text; returns the environment
// entries that start the program on the folder (offscreen, with its own
// single-instance socket).
inline std::vector<std::string> prepareInstallFolder(const TestFolder& f, const std::string& k1,
                                                     std::string& mainText) {
    mainText = createDatabase("main", f.file("VELMGUSTEL16.FDB"));
    runIsql(mainText,
            "INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('000012', 1, 0);"
            "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');");
    writeLines(f.file("VelmClientServ.ini"), {"nil", "Bar"});
    writeLines(f.file("ImpPalm.INI"),
               {"Nao Imprimir", "Informar Porta", "7", "7", "Nao Imprimir", "Nao Imprimir", "Nao Imprimir",
                "N", "", "", "", "", "", "9", "", k1, "", "", ""});
    return {"VELMORA_BARES=" + f.path(), "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + f.path()};
}

}  // namespace gustel::test

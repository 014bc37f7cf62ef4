#pragma once
// Both databases, fresh on the local server, and everything a relay cycle
// needs, for the integration tests of the relay.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Doubles.h"
#include "TestDatabases.h"
#include "WholeCycle.h"
#include "data/Firebird.h"
#include "relay/Journal.h"
#include "relay/OrderBatch.h"
#include "relay/Relay.h"
#include "relay/RelayCycle.h"

namespace gustel::test {

// Step 1 of the journal on its own: a batch claimed in a transaction of its
// own (as two relays would, each on its attachment). Returns the ids
// claimed; none when another relay's claim conflicts.
inline std::vector<int32_t> claimBeingSent(db::Connection& tablet, const OrderBatch& batch) {
    try {
        db::Transaction tx(tablet);
        std::vector<int32_t> claimed = gustel::claimBeingSent(tx, batch);
        tx.commit();
        return claimed;
    } catch (const db::DatabaseError& e) {
        if (!sql::isWriteConflict(e)) throw;
        return {};
    }
}

struct TabletRow {
    int id;
    std::string mesa, imp, vend, codigo, nomep, texto;
    double valor = 1;
    double quant = 1;
};

// Both databases, fresh, and everything a cycle needs; printer slots 1 to 4
// go to the printers K1 to K4.
struct Relay {
    test::TestFolder folder;
    std::string mainText = test::createDatabase("main", folder.file("VELMGUSTEL16.FDB"));
    std::string tabletText = test::createDatabase("tablet", folder.file("VELMPALMS.FDB"));
    db::Connection mainDb{mainText, test::kUser, test::kPassword};
    db::Connection tabletDb{tabletText, test::kUser, test::kPassword};
    test::FakeScreen screen;
    test::RecordingPrinters printers;
    test::RecordingPreview preview;
    test::FixedClock clock;
    RelayState relay;
    RelayParts parts{mainDb, tabletDb, screen,
                     Outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fixed()},
                     "Bar do Z\xE9"};
    Outputs& outputs = parts.outputs;

    // One relay cycle.
    void cycle() { runRelayCycle(parts, relay); }

    Relay() {
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
        mainDb.connect();
        tabletDb.connect();
        printers.installed = {"K1", "K2", "K3", "K4"};
        for (int n = 2; n <= 5; ++n) screen.selectors[n] = "K" + std::to_string(n - 1);
    }

    void onMain(const std::string& sql) { exec(mainDb, sql); }
    void onTablet(const std::string& sql) { exec(tabletDb, sql); }
    void onTablet(const db::Statement& st) { db::exec(tabletDb, st); }
    static void exec(db::Connection& c, const std::string& sql) { db::exec(c, sql); }
    void openTable(const std::string& mesa) {
        onMain("insert into CabMesa (mesa, vendedor, STATUS) values (" + db::q(mesa) + ", 1, 0)");
    }
    void waiter(int codigo, const std::string& nome) {
        onMain("insert into vendedor (codigo, Nome) values (" + std::to_string(codigo) + ", " + db::q(nome) +
               ")");
    }
    void order(const TabletRow& r) {
        onTablet(
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values (" +
            std::to_string(r.id) + ", " + db::q(r.mesa) + ", " + db::q(r.imp) + ", '9', " + db::q(r.vend) +
            ", " + db::q(r.codigo) + ", " + db::q(r.nomep) + ", " + db::q(r.texto) + ", " +
            std::to_string(r.valor) + ", " + std::to_string(r.quant) + ")");
    }

    // Two rows whose values the main database cannot hold: a price of 1e300
    // (id 20: table 000012, slot 1, waiter 1) and a quantity of 1e300 (id 21:
    // table 000015, slot 2, waiter 2). Written as literals: std::to_string
    // would spell them out in 300 digits.
    void orderUnholdableRows() {
        onTablet(
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
            "(20, '000012', '1', '9', '1', 'P20', 'Caro', '', 1e300, 1)");
        onTablet(
            "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) values "
            "(21, '000015', '2', '9', '2', 'P21', 'Muito', '', 1, 1e300)");
    }

    // Rows of a query, each as its columns' texts joined by "|".
    static std::vector<std::string> rows(db::Connection& c, const std::string& sql) {
        const db::Rows found = db::query(c, sql);
        std::vector<std::string> out;
        for (size_t r = 0; r < found.size(); ++r) {
            std::string row;
            const std::vector<db::Field>& fields = found.row(r);
            for (size_t i = 0; i < fields.size(); ++i) row += (i ? "|" : "") + fields[i].asString();
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::string> tabletRows() {
        return rows(tabletDb, "select id, mesa, imp, vend, Codigo from mesa order by id");
    }
    std::vector<std::string> mainItems() {
        return rows(mainDb, "select id, idmesa, codigo, mesa, vend from mesa order by id");
    }
    // Each printed ticket as printer, table line and waiter line.
    std::vector<std::string> jobs() const {
        std::vector<std::string> out;
        for (const auto& j : printers.jobs)
            out.push_back(j.printer + " " + j.lines.at(3) + " " + j.lines.at(4));
        return out;
    }
};

}  // namespace gustel::test

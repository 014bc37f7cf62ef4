#pragma once
// An install folder for fault tests of the built program: fresh main and
// tablet databases, the settings file with the destination of the bill
// checks and of each printer slot, and the counts that tell what came out
// of a run: item lines on the kitchen tickets, copies in the main database,
// rows left in the tablet database. Everything is looked at from outside,
// through SQL and the files and pipes the tickets go to.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Counts.h"
#include "Programs.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TicketText.h"
#include "data/Firebird.h"

namespace gustel::test {

inline constexpr const char* kAddressDestination = "Informar Porta";
inline constexpr const char* kMonitorDestination = "Monitor Cozinha";
inline constexpr const char* kNoOutputDestination = "Nao Imprimir";

// One order row as a tablet writes it (COZINHA '9'); no id means NULL.
struct OrderRow {
    OrderRow(std::optional<int32_t> id_, std::string table_, std::string waiter_, std::string slot_,
             std::string code_, std::string name_ = "", std::string price_ = "1", std::string quant_ = "1",
             std::string text_ = "")
        : id(id_),
          table(std::move(table_)),
          waiter(std::move(waiter_)),
          slot(std::move(slot_)),
          code(std::move(code_)),
          name(std::move(name_)),
          price(std::move(price_)),
          quant(std::move(quant_)),
          text(std::move(text_)) {}
    std::optional<int32_t> id;
    std::string table, waiter, slot, code, name, price, quant, text;
};

class RelayInstall {
public:
    // The main database holds the open tables (CabMesa, in this order) and
    // waiter 1, "Ana"; no slot prints and bill checks go nowhere until the
    // selectors are set and writeSettings() is called.
    explicit RelayInstall(const std::vector<std::string>& openTables = {"000012"}) {
        std::string sql = "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');";
        for (const auto& t : openTables)
            sql += "INSERT INTO CabMesa (mesa, vendedor, STATUS) VALUES ('" + t + "', 1, 0);";
        runIsql(mainText, sql);
        writeLines(folder.file("VelmClientServ.ini"), {"nil", "Bar"});
        selectors.fill(kNoOutputDestination);
        writeSettings();
    }
    RelayInstall(const RelayInstall&) = delete;
    RelayInstall& operator=(const RelayInstall&) = delete;

    TestFolder folder;
    const std::string mainText = createDatabase("main", folder.file("VELMGUSTEL16.FDB"));
    const std::string tabletText = createDatabase("tablet", folder.file("VELMPALMS.FDB"));
    // ImpPalm.INI: selectors[0] is the bill checks' destination (ComboBox1),
    // selectors[1..4] those of printer slots 1 to 4 (ComboBox2 to ComboBox5);
    // addresses[0..4] the "Informar Porta" addresses Imp 0 (bill checks) to
    // Imp 4 (Edit29 to Edit33).
    std::array<std::string, 5> selectors, addresses;

    void writeSettings() const {
        writeLines(
            folder.file("ImpPalm.INI"),
            {selectors[0], selectors[1], "7", "7", selectors[2], selectors[3], selectors[4], "N", "", "", "",
             "", "", "9", addresses[0], addresses[1], addresses[2], addresses[3], addresses[4]});
    }
    // Slot 1..4 (or 0, the bill checks) to an "Informar Porta" address.
    void sendTo(int slot, const std::string& address) {
        selectors[static_cast<size_t>(slot)] = kAddressDestination;
        addresses[static_cast<size_t>(slot)] = address;
        writeSettings();
    }

    // The environment that starts the program on this folder: offscreen,
    // with its own single-instance socket, and the regional settings of the
    // installations served (decimal comma).
    std::vector<std::string> env() const {
        return {"VELMORA_BARES=" + folder.path(), "QT_QPA_PLATFORM=offscreen",
                "XDG_RUNTIME_DIR=" + folder.path(), "LC_ALL=pt_BR.UTF-8", "LANG=pt_BR.UTF-8"};
    }
    std::string file(const std::string& name) const { return folder.file(name); }
    std::string log() const {
        const std::string path = folder.file("gustel-tablet.log");
        return files::exists(path) ? files::readAll(path) : std::string();
    }

    db::Connection main{mainText, kUser, kPassword};
    db::Connection tablet{tabletText, kUser, kPassword};

    // A fresh row id from the tablets' generator.
    int32_t nextTabletId() {
        return static_cast<int32_t>(
            count(tablet, "SELECT GEN_ID(GEN_TABLET_MESA, 1) AS n FROM RDB$DATABASE"));
    }
    // Writes the rows in one tablet transaction.
    void write(const std::vector<OrderRow>& rows) {
        db::Transaction tx(tablet);
        for (const OrderRow& r : rows) {
            const std::string id = r.id ? std::to_string(*r.id) : "null";
            exec(tablet,
                 "insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) "
                 "values (" +
                     id + ", " + db::q(r.table) + ", " + db::q(r.slot) + ", '9', " + db::q(r.waiter) + ", " +
                     db::q(r.code) + ", " + db::q(r.name) + ", " + db::q(r.text) + ", " + r.price + ", " +
                     r.quant + ")");
        }
        tx.commit();
    }

    // Copies of each product code in the main database's mesa.
    std::map<std::string, int> mainCodes() { return codesIn(main); }
    long inMain(const std::string& code) {
        return count(main, "select count(*) as n from mesa where codigo = " + db::q(code));
    }
    // Rows of a product code still in the tablet database, as written.
    long inTablet(const std::string& code) {
        return count(tablet,
                     "select count(*) as n from mesa where Codigo = " + db::q(code) + " and COZINHA = '9'");
    }

    // Waits until n whole relay cycles have run: each time a bill request
    // for a table that is not open ("CICLO") is written, and the cycle that
    // answers it has run to its end. False when one did not come in time.
    bool completeCycles(int n, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (int i = 0; i < n; ++i) {
            const int32_t id = nextTabletId();
            exec(tablet, "insert into mesa (id, mesa, COZINHA, Quant) values (" + std::to_string(id) +
                             ", 'CICLO', '7', '1')");
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
            if (!waitFor(
                    [&] {
                        return count(tablet,
                                     "select count(*) as n from mesa where id = " + std::to_string(id)) == 0;
                    },
                    static_cast<int>(left.count()) + 1))
                return false;
        }
        return true;
    }
};

}  // namespace gustel::test

// Shows the tickets window with sample tickets, for looking at it and for
// screenshots:
//   tickets-preview [--quit-after SECONDS]
// Both databases come from the install folder (VELMORA_BARES) and should be
// fresh: a few orders are relayed by real cycles to sample printers, the
// bar's printer out of paper, so that tickets are sent, waiting, failed and
// reprinted, and one row that the main database refuses is set aside.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include "Doubles.h"
#include "PreviewTool.h"
#include "WholeCycle.h"
#include "data/Credentials.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "relay/RelayCycle.h"
#include "relay/TicketRecords.h"
#include "windows/UnitTickets.h"

namespace {

using namespace gustel;

struct SamplePrinters : Printers {
    bool barOutOfPaper = true;
    std::vector<std::string> names() override {
        return {"Impressora Caixa", "Impressora Cozinha", "Impressora Bar"};
    }
    void print(int position, const std::vector<std::string>&, const std::string&, int) override {
        if (position == 2 && barOutOfPaper)
            throw std::runtime_error("Impressora \"Impressora Bar\": sem papel");
    }
};

// Slot 1 to the kitchen, 2 to the bar, 3 to the kitchen monitor, 4 nowhere,
// slot 5 to the kitchen and the bar; bill checks to the cashier's printer.
test::FakeScreen sampleScreen() {
    test::FakeScreen screen;
    screen.selectors[1] = "Impressora Caixa";
    screen.selectors[2] = "Impressora Cozinha";
    screen.selectors[3] = "Impressora Bar";
    screen.selectors[4] = "Monitor Cozinha";
    screen.selectors[5] = "Nao Imprimir";
    screen.feed = "3";
    screen.keepReports = false;
    return screen;
}

void order(db::Connection& tablet, int id, const char* table, const char* slot, const char* waiter,
           const char* code, const char* name, const char* complement, const char* price) {
    exec(tablet, std::string("insert into mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, "
                             "Quant) values (") +
                     std::to_string(id) + ", '" + table + "', '" + slot + "', '9', '" + waiter + "', '" +
                     code + "', '" + name + "', '" + complement + "', " + price + ", 1)");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int quitAfter = gustel::tools::quitAfterSeconds(argc, argv);

    SamplePrinters printers;
    gustel::test::NoPreview preview;
    test::FakeScreen screen = sampleScreen();
    SystemClock clock;
    RelayState relay;
    db::Connection mainDb(paths::mainDatabaseText("127.0.0.1"), db::kUser, db::kPassword);
    db::Connection tablet(paths::tabletDatabaseText(), db::kUser, db::kPassword);
    const RelayParts parts{mainDb, tablet, screen,
                           Outputs{printers, preview, mainDb, screen, clock, RegionalSettings::fromSystem()},
                           "Restaurante Bom Sabor"};
    try {
        mainDb.connect();
        tablet.connect();
        for (const char* table : {"7", "12", "15"})
            exec(mainDb,
                 std::string("insert into CabMesa (mesa, vendedor, STATUS) values ('") + table + "', 1, 0)");
        exec(mainDb, "insert into vendedor (codigo, Nome) values (1, 'Ana')");
        exec(mainDb, "insert into vendedor (codigo, Nome) values (2, 'Bruno')");

        order(tablet, 1, "000012", "1", "1", "101", "Fil\xE9 com fritas", "ao ponto", "48");
        order(tablet, 2, "000012", "2", "1", "305", "Caipirinha", "", "18");
        runRelayCycle(parts, relay);
        // The bar's ticket has waited longer than a quarter of an hour.
        exec(tablet, "update GUSTEL_TICKETS set MOMENT = dateadd(-17 minute to MOMENT) where STATE = 'W'");
        for (auto& [id, since] : relay.waitingSince) since -= std::chrono::minutes(17);
        order(tablet, 3, "000015", "1", "2", "112", "Moqueca de peixe", "sem coentro", "96");
        order(tablet, 4, "000015", "3", "2", "420", "Pudim", "", "14");
        order(tablet, 5, "000007", "2", "2", "301", "Chopp", "", "1e300");
        runRelayCycle(parts, relay);
        order(tablet, 6, "000007", "2", "1", "306", "Suco de laranja", "", "9");
        order(tablet, 7, "000007", "1", "1", "118", "Picanha", "", "89");
        runRelayCycle(parts, relay);
        const auto recent = recentTickets(tablet, 50);
        reprintTicket(tablet, parts.outputs, screen, relay.memo1, recent.back().id);
    } catch (const std::exception& e) {
        logLine(e.what());
        return 1;
    }

    TicketsHooks hooks;
    hooks.onRelay = [&](std::function<void(const RelayParts&, RelayState&)> work) { work(parts, relay); };
    hooks.showError = [](const std::string& text) { logLine(text); };
    TFormTickets form(hooks);
    // Sized for the screen, at its top left, as beside a main window there.
    form.placeBeside(QRect(0, 0, 0, 0));
    form.show();
    for (int i = 0; i < form.TicketList->rowCount(); ++i)
        if (form.TicketList->item(i, 7)->text() == "aguardando") {
            form.TicketList->selectRow(i);
            break;
        }
    if (quitAfter > 0) QTimer::singleShot(quitAfter * 1000, &app, &QApplication::quit);
    return app.exec();
}

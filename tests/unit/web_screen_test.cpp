// The kitchen screen's reading of a recorded kitchen ticket: every item as the
// paper ticket prints it, whatever the product and complement hold; the
// totals by product; the PIN comparison; the /status JSON and the metrics'
// text format.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "relay/KitchenTicket.h"
#include "relay/TicketRecords.h"
#include "web/ScreenTickets.h"
#include "web/ScreenWarning.h"
#include "web/StatusReport.h"

using namespace gustel;
using namespace gustel::web;

namespace {

// Fixed regional settings keep quantity formatting the same on every machine; the expected
// quantities use a comma, such as "1,5".
const RegionalSettings kRegional = RegionalSettings::fixed();

struct Item {
    double quant;
    std::string code, name, text;
};

// A kitchen ticket composed as the relay composes it, its text read back as
// the record keeps it (lines joined by CR LF, split again).
TicketBuffer composed(const std::vector<Item>& items) {
    // The INI path names no file, so the test does not depend on one. memo2 receives whatever the
    // start step fills in and is not read here.
    TicketBuffer t;
    std::vector<std::string> memo2;
    startKitchenTicket(t, memo2, "/nonexistent/ImpPalm.INI", KitchenHeader{"000012", "Ana", "Bar", {}},
                       kRegional);
    for (const Item& i : items) addKitchenItem(t, KitchenItem{i.quant, i.code, i.name, i.text}, kRegional);
    // Closes the ticket. The comparisons below treat its last line as the separator that ends an
    // item's complement.
    finishKitchenTicket(t, "3");
    return t;
}

}  // namespace

// Each item covers one case: a long name, markup, the no-complement marker, line breaks inside
// texts, an 80-character complement and a blank complement. Each is compared with the same item
// composed alone.
TEST(ScreenTickets, ItemsAreReadBackAsThePaperTicketPrintsThem) {
    const std::string longText(80, 'x');
    const std::vector<Item> items = {
        {2, "153", "Suco de Laranja", "sem gelo"},
        {1.5, "88", "Past\xE9is de queijo e presunto com nome bem comprido", ""},
        {1, "7", "<img src=x onerror=alert(1)>", "<script>alert(1)</script>"},
        {3, "", "Cerveja", "** Sem complemento **"},
        {1, "9", "Prato\r\nem duas linhas", "com\nquebra"},
        {10, "10", "Caf\xE9", longText + " fim"},
        {0.25, "11", "", "  "},
    };
    const TicketBuffer t = composed(items);
    // Joined with CR LF and split again, as the record keeps the text, so ticketItems reads
    // exactly what the screen reads from the database.
    const std::vector<std::string> lines = text::splitLines(files::joinCrLf(t.lines));
    const std::vector<ScreenItem> read = ticketItems(lines, t.itemLines);
    ASSERT_EQ(read.size(), items.size());
    for (size_t n = 0; n < items.size(); ++n) {
        SCOPED_TRACE("item " + std::to_string(n));
        // The paper's lines of this item, as the ticket composes them alone.
        TicketBuffer one;
        addKitchenItem(one, KitchenItem{items[n].quant, items[n].code, items[n].name, items[n].text},
                       kRegional);
        // The quantity is the first five columns of the item's first line, trimmed; e.g. 1.5 is
        // printed there as "1,5".
        const std::string qtyLine = one.lines[0];
        EXPECT_EQ(read[n].quantity, text::trim(qtyLine.substr(0, 5)));
        EXPECT_EQ(read[n].code, text::trim(items[n].code));
        std::string product;
        // A name the paper wraps over several item lines comes back as one product, its trimmed
        // lines joined by single spaces.
        for (size_t i : one.itemLines) product += (product.empty() ? "" : " ") + text::trim(one.lines[i]);
        EXPECT_EQ(read[n].product, product);
        // The complement: the lines below the item line, up to the separator.
        std::vector<std::string> complement(one.lines.begin() + static_cast<long>(one.itemLines.back()) + 1,
                                            one.lines.end() - 1);
        EXPECT_EQ(read[n].complement, complement);
    }
    EXPECT_EQ(read[0].quantity, "2");
    EXPECT_EQ(read[1].quantity, "1,5");
    // Markup is kept as text, only uppercased as the paper prints it.
    EXPECT_EQ(read[2].product, "<IMG SRC=X ONERROR=ALERT(1)>");
    // The CR LF inside the name becomes a space, and the line break in the complement becomes two
    // complement lines.
    EXPECT_EQ(read[4].product, "PRATO EM DUAS LINHAS");
    EXPECT_EQ(read[4].complement, (std::vector<std::string>{"com", "quebra"}));
    // 80 x's plus " fim" wrap into three printed complement lines.
    EXPECT_EQ(read[5].complement.size(), 3u);
}

// The card of a kitchen ticket recorded as the relay records it: the paper
// text with its item lines and the tablet's rows.
ScreenCard recordedCard(const std::vector<Item>& items) {
    // Builds one tablet row per item, in the same order, so the record's rows line up with its
    // printed items one by one.
    OrderBatch rows;
    for (const Item& i : items) {
        OrderRow r;
        r.codigo = i.code;
        r.nomep = i.name;
        r.texto = i.text;
        r.quant = i.quant;
        rows.push_back(r);
    }
    const TicketBuffer t = composed(items);
    // Default sending and result values: only the text, item lines and rows matter to the screen
    // card.
    const sql::TicketInsert record = kitchenTicketRecord(t, "000012", "Ana", KitchenSending{},
                                                         KitchenBatch{"000012", rows, 0}, SendingResult{});
    sql::ScreenTicket stored;
    stored.ticket.text = record.text;
    stored.ticket.itemLines = record.itemLines;
    stored.ticket.monitor = record.monitor;
    return screenCard(stored);
}

// With rows matching the items, the screen takes product and complement from the tablet's texts
// rather than from the paper's wrapped lines.
TEST(ScreenTickets, TheScreenShowsTheTabletsTextsWithTheirAccents) {
    struct Case {
        Item item;
        std::string product;
        std::vector<std::string> complement;
    } cases[] = {
        {{1, "5", "Caipirinha de lim\xE3o",
          "sem a\xE7\xFA"
          "car, pouco gelo"},
         "CAIPIRINHA DE LIM\xC3O",
         {"sem a\xE7\xFA"
          "car, pouco gelo"}},
        {{2, "6", "Frango \xE0 passarinho", "** Sem complemento **"}, "FRANGO \xC0 PASSARINHO", {}},
        {{1, "7",
          "P\xE3o de a\xE7\xFA"
          "car \xFF\x9A\x9C\x9E \xDF\xF7",
          ""},
         "P\xC3O DE A\xC7\xDA"
         "CAR \x9F\x8A\x8C\x8E \xDF\xF7",
         {}},
        {{1, "8", "Prato\r\nem duas linhas", "com\nquebra "}, "PRATO EM DUAS LINHAS", {"com", "quebra"}},
        {{1, "9", "Omelete", std::string(40, 'x') + " Ol\xE1"},
         "OMELETE",
         {std::string(40, 'x') + " Ol\xE1"}},
        {{1, "10", "<b>Sopa</b>", "<i>ok</i>"}, "<B>SOPA</B>", {"<i>ok</i>"}},
    };
    std::vector<Item> items;
    for (const Case& c : cases) items.push_back(c.item);
    // Expected results: the product is uppercased including accented letters, and "** Sem
    // complemento **" leaves no complement. Line breaks split the complement and a trailing space
    // is trimmed. A 40-character word plus more stays one line instead of wrapping, and markup in
    // the complement is kept as written.
    const ScreenCard card = recordedCard(items);
    ASSERT_EQ(card.items.size(), std::size(cases));
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE("item " + std::to_string(n));
        EXPECT_EQ(card.items[n].product, cases[n].product);
        EXPECT_EQ(card.items[n].complement, cases[n].complement);
        EXPECT_EQ(card.items[n].code, cases[n].item.code);
    }
    // The quantity still comes from the paper: 2 is printed as "2".
    EXPECT_EQ(card.items[1].quantity, "2");
}

TEST(ScreenTickets, WithoutTheTabletsRowsTheItemsStayAsPrinted) {
    const std::vector<Item> items = {{1, "5", "Caipirinha de lim\xE3o",
                                      "sem a\xE7\xFA"
                                      "car"}};
    std::vector<ScreenItem> printed =
        ticketItems(text::splitLines(files::joinCrLf(composed(items).lines)), composed(items).itemLines);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].product, "CAIPIRINHA DE LIM\xE3O");
    // Rows that do not match the items one by one change nothing.
    std::vector<ScreenItem> kept = printed;
    // Two rows for one item do not line up one by one, so nothing is replaced.
    useTabletTexts(kept, OrderBatch(2));
    EXPECT_EQ(kept[0].product, printed[0].product);
    EXPECT_EQ(kept[0].complement, printed[0].complement);
    // An empty batch likewise leaves the printed texts as they were.
    useTabletTexts(kept, {});
    EXPECT_EQ(kept[0].product, printed[0].product);
}

// Item positions are indices into the lines; none means no items.
TEST(ScreenTickets, ATicketWithoutItemLinesHasNoItems) {
    EXPECT_TRUE(ticketItems({"a", "b"}, {}).empty());
    // Positions beyond the text (a damaged record) are not read.
    EXPECT_TRUE(ticketItems({"a"}, {5, 6}).empty());
}

// Products are added up by name in the order they first appear. A complement ("sem gelo") does not
// split a product: SUCO 2 + 1 = 3, PASTEL 1,5 + 0,25 = 1,75.
TEST(ScreenTickets, TotalsAddEachProductAcrossTickets) {
    ScreenCard a, b;
    a.items = {{"2", "1", "SUCO", {}}, {"1,5", "2", "PASTEL", {}}};
    b.items = {{"1", "1", "SUCO", {"sem gelo"}}, {"0,25", "2", "PASTEL", {}}, {"3", "3", "CAFE", {}}};
    const auto totals = productTotals({a, b});
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].product, "SUCO");
    // formatQuantity drops a zero fraction ("3") and writes the separator it is given (',' or
    // '.').
    EXPECT_EQ(formatQuantity(totals[0].quantity, ','), "3");
    EXPECT_EQ(formatQuantity(totals[1].quantity, ','), "1,75");
    EXPECT_EQ(formatQuantity(totals[2].quantity, ','), "3");
    EXPECT_EQ(formatQuantity(0.5, ','), "0,5");
    EXPECT_EQ(formatQuantity(12.1, '.'), "12.1");
}

// Only an exact match counts. An empty expected PIN matches nothing, not even an empty one, and a
// trailing NUL makes the given PIN five bytes long, so "1234" no longer matches.
TEST(ScreenTickets, PinMatchesOnlyTheKitchensOwn) {
    struct Case {
        std::string expected, given;
        bool match;
    } cases[] = {
        {"1234", "1234", true},
        {"1234", "1235", false},
        {"1234", "12345", false},
        {"1234", "123", false},
        {"1234", "", false},
        {"", "", false},
        {"", "1234", false},
        {"12345678", "12345678", true},
        {"1234", std::string("1234\0", 5), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pinMatches(c.expected, c.given), c.match) << c.expected << "/" << c.given;
}

// Each field is checked by name and type after a round trip through the JSON text.
TEST(StatusReport, StatusJsonHasEveryFieldWithItsType) {
    StatusSnapshot s;
    s.paused = true;
    s.error = "Banco de dados principal (x): erra\xE7\xE3o";
    s.nextCycleSeconds = 20;
    s.cycleDone = true;
    s.lastCycle.end.tm_hour = 13;
    s.lastCycle.end.tm_min = 5;
    s.lastCycle.end.tm_sec = 9;
    s.lastCycle.items = 3;
    s.lastCycle.tickets = 2;
    s.lastCycle.bills = 1;
    s.lastCycle.ms = 42;
    s.ticketsWaiting = 4;
    s.ticketsFailed = 1;
    s.rowsSetAside = 2;
    s.mainDatabase = "conectado";
    s.tabletDatabase = "conectado";
    s.destinations = {{"Informar Porta: /x", false, "n\xE3o abre"}, {"HP", true, ""}};
    s.role = "em espera";
    s.roleText = "Em espera (ativo: CAIXA, desde 19:02)";
    const QJsonObject o = QJsonDocument::fromJson(statusJson(s)).object();
    EXPECT_EQ(o["papel"].toString(), "em espera");
    EXPECT_EQ(o["papel_texto"].toString(), "Em espera (ativo: CAIXA, desde 19:02)");
    EXPECT_EQ(o["relay"].toString(), "pausado");
    // The single-byte error text is expected back as UTF-8.
    EXPECT_EQ(o["erro"].toString(), QString::fromUtf8("Banco de dados principal (x): erração"));
    EXPECT_EQ(o["proximo_ciclo_s"].toInt(), 20);
    // "hora" is the last cycle's end as zero-padded HH:MM:SS (13:05:09).
    EXPECT_EQ(o["ultimo_ciclo"].toObject()["hora"].toString(), "13:05:09");
    EXPECT_EQ(o["ultimo_ciclo"].toObject()["itens"].toInt(), 3);
    EXPECT_EQ(o["ultimo_ciclo"].toObject()["tickets"].toInt(), 2);
    EXPECT_EQ(o["ultimo_ciclo"].toObject()["contas"].toInt(), 1);
    EXPECT_EQ(o["ultimo_ciclo"].toObject()["ms"].toInt(), 42);
    EXPECT_EQ(o["tickets_aguardando"].toInt(), 4);
    EXPECT_EQ(o["tickets_falhos"].toInt(), 1);
    EXPECT_EQ(o["linhas_separadas"].toInt(), 2);
    EXPECT_EQ(o["banco_principal"].toString(), "conectado");
    const QJsonArray d = o["destinos"].toArray();
    ASSERT_EQ(d.size(), 2);
    // A destination that is down reads "falha" with its error; one that is up reads "ok" with a
    // null erro.
    EXPECT_EQ(d[0].toObject()["estado"].toString(), "falha");
    EXPECT_EQ(d[0].toObject()["erro"].toString(), QString::fromUtf8("não abre"));
    EXPECT_EQ(d[1].toObject()["estado"].toString(), "ok");
    EXPECT_TRUE(d[1].toObject()["erro"].isNull());

    // A default snapshot reads "rodando" and "ativo", with null erro and a null ultimo_ciclo,
    // since it has no last cycle.
    StatusSnapshot running;
    const QJsonObject r = QJsonDocument::fromJson(statusJson(running)).object();
    EXPECT_EQ(r["relay"].toString(), "rodando");
    EXPECT_EQ(r["papel"].toString(), "ativo");
    EXPECT_TRUE(r["erro"].isNull());
    EXPECT_TRUE(r["ultimo_ciclo"].isNull());
}

// The text format line by line: comments, then samples "name{labels} value".
TEST(StatusReport, MetricsFollowTheTextFormatAndCountCycles) {
    // The counters add up over every cycleEnded call, while gauges such as tickets_waiting come
    // from the snapshot of the latest call.
    Metrics m;
    StatusSnapshot s;
    s.ticketsWaiting = 2;
    s.rowsSetAside = 1;
    s.destinations = {{"Informar Porta: /tmp/a \"b\"", false, "x"}, {"Cozinha \xC9", true, ""}};
    // Three cycles, the second flagged (errors_total 1); items 5 + 1 + 0 = 6 and tickets 2 + 0 + 0
    // = 2.
    m.cycleEnded(false, 5, 2, s);
    m.cycleEnded(true, 1, 0, s);
    // 0.07 s falls in the le="0.1" bucket but not in le="0.05".
    m.orderToTicket(0.07);
    // Slot 1: 400 and 50 s give count 2, sum 450, one value ≤ 60 and both ≤ 600. Slot 2: 1900 s is
    // above the 1800 bucket.
    m.ticketReady(1, 400);
    m.ticketReady(1, 50);
    m.ticketReady(2, 1900);
    // The last snapshot names only one destination, so the earlier one with the quoted path must
    // vanish from the text.
    s.destinations = {{"Cozinha \xC9", true, ""}};
    m.cycleEnded(false, 0, 0, s);
    const std::string text = m.text();

    // Group 1 is the metric name, group 2 the optional {label="value",…} block with backslash
    // escapes allowed in values, and group 5 the value after the single space.
    static const std::regex sample(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\]|\\.)*",?)*\})? (\S+)$)");
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) continue;
        std::smatch m2;
        ASSERT_TRUE(std::regex_match(line, m2, sample)) << line;
        // The key is everything before the last space: the name with its labels exactly as
        // written.
        values[line.substr(0, line.rfind(' '))] = m2[5];
    }
    EXPECT_EQ(values["gustel_cycles_total"], "3");
    EXPECT_EQ(values["gustel_cycle_errors_total"], "1");
    EXPECT_EQ(values["gustel_items_relayed_total"], "6");
    EXPECT_EQ(values["gustel_tickets_sent_total"], "2");
    EXPECT_EQ(values["gustel_tickets_waiting"], "2");
    EXPECT_EQ(values["gustel_tickets_failed"], "0");
    EXPECT_EQ(values["gustel_rows_set_aside"], "1");
    // The label value is expected in UTF-8, and 1 means the destination is up.
    EXPECT_EQ(values["gustel_destination_up{destino=\"Cozinha \xC3\x89\"}"], "1");
    // A destination no longer in use goes.
    EXPECT_EQ(text.find("/tmp/a"), std::string::npos);
    EXPECT_EQ(values["gustel_order_to_ticket_seconds_count"], "1");
    EXPECT_EQ(values["gustel_order_to_ticket_seconds_bucket{le=\"0.1\"}"], "1");
    EXPECT_EQ(values["gustel_order_to_ticket_seconds_bucket{le=\"0.05\"}"], "0");
    EXPECT_NE(text.find("# TYPE gustel_order_to_ticket_seconds histogram"), std::string::npos);
    // From ticket to "Pronto", by printer slot.
    EXPECT_NE(text.find("# TYPE gustel_ticket_to_ready_seconds histogram"), std::string::npos);
    const std::pair<std::string, std::string> ready[] = {
        {"gustel_ticket_to_ready_seconds_count{imp=\"1\"}", "2"},
        {"gustel_ticket_to_ready_seconds_sum{imp=\"1\"}", "450"},
        {"gustel_ticket_to_ready_seconds_bucket{imp=\"1\",le=\"60\"}", "1"},
        {"gustel_ticket_to_ready_seconds_bucket{imp=\"1\",le=\"600\"}", "2"},
        {"gustel_ticket_to_ready_seconds_count{imp=\"2\"}", "1"},
        {"gustel_ticket_to_ready_seconds_bucket{imp=\"2\",le=\"1800\"}", "0"},
    };
    for (const auto& [name, value] : ready) EXPECT_EQ(values[name], value) << name;
}

// Ready time is bump time minus recorded time, counted only for bumps in the last hour. Slot -1
// takes every slot, and open cards are left out.
TEST(ScreenTickets, ReadyTimesAreTheLastHoursBumps) {
    const std::time_t now = 1'800'000'000;
    auto local = [](std::time_t t) {
        std::tm out{};
        localtime_r(&t, &out);
        return out;
    };
    // slot, recorded and bumped (seconds before now; -1: not bumped)
    struct Bump {
        int slot;
        long recorded, bumped;
    } bumps[] = {
        {1, 900, 300},    // 10 min
        {1, 1500, 1200},  // 5 min
        {2, 2000, 200},   // 30 min
        {1, 9000, 3700},  // bumped more than an hour ago
        {1, 100, -1},     // open
    };
    std::vector<ScreenCard> cards;
    for (const Bump& b : bumps) {
        ScreenCard c;
        c.slot = b.slot;
        c.moment = local(now - b.recorded);
        c.bumped = b.bumped >= 0;
        if (c.bumped) c.bumpedAt = local(now - b.bumped);
        cards.push_back(c);
    }
    struct Case {
        int slot, count;
        double mean, longest;
    } cases[] = {{-1, 3, (600 + 300 + 1800) / 3.0, 1800}, {1, 2, 450, 600}, {2, 1, 1800, 1800}, {3, 0, 0, 0}};
    for (const Case& c : cases) {
        const ReadyTimes r = readyTimes(cards, now, c.slot);
        EXPECT_EQ(r.count, c.count) << c.slot;
        EXPECT_DOUBLE_EQ(r.meanSeconds, c.mean) << c.slot;
        EXPECT_DOUBLE_EQ(r.longestSeconds, c.longest) << c.slot;
    }
}

// Arguments: each slot's destination, the server port (0: off), the listen error, and how long no
// screen has been connected.
TEST(ScreenWarning, WarnsWhenASlotSendsToTheScreenAloneAndNoScreenIsThere) {
    using std::chrono::seconds;
    const std::vector<std::string> printers = {"HP", "Informar Porta", "Nao Imprimir", "", "", "HP"};
    const std::vector<std::string> screenSlot = {"HP", " Tela Cozinha ", "Nao Imprimir", "", "", "HP"};
    struct Case {
        const std::vector<std::string>* destinations;
        int port;
        std::string error;
        seconds without;
        std::string warning;
    } cases[] = {
        {&printers, 8085, "", seconds(600), ""},
        {&screenSlot, 8085, "", seconds(0), ""},
        {&screenSlot, 8085, "", seconds(59), ""},
        {&screenSlot, 8085, "", seconds(60), "Aviso: nenhuma tela da cozinha conectada h\xE1 60 s"},
        {&screenSlot, 0, "", seconds(0),
         "Aviso: destino \"Tela Cozinha\" com a tela desligada (porta 0 em Op\xE7\xF5"
         "es)"},
        {&printers, 8085, "porta 8085: em uso", seconds(0), "Tela da cozinha: porta 8085: em uso"},
        {&printers, 0, "porta 8085: em uso", seconds(0), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web::screenWarning(*c.destinations, c.port, c.error, c.without), c.warning)
            << c.port << " " << c.without.count();
}

// Each socket error maps to a text that names the port or the address. Only the unknown case
// carries the detail passed in ("qt").
TEST(ScreenWarning, AServerThatCannotListenSaysWhichPortAndWhatToDo) {
    ScreenSettings s;
    s.port = 8085;
    s.address = "192.168.0.99";
    struct Case {
        QAbstractSocket::SocketError error;
        std::string text;
    } cases[] = {
        {QAbstractSocket::AddressInUseError,
         "Porta 8085 em uso por outro programa: escolha outra em Op\xE7\xF5"
         "es"},
        {QAbstractSocket::SocketAccessError,
         "Porta 8085 n\xE3o permitida a este programa: escolha outra acima de 1024 em Op\xE7\xF5"
         "es"},
        {QAbstractSocket::SocketAddressNotAvailableError,
         "Endere\xE7o 192.168.0.99 n\xE3o \xE9 deste computador: corrija em Op\xE7\xF5"
         "es"},
        {QAbstractSocket::UnknownSocketError,
         "Porta 8085 sem escuta (qt): verifique em Op\xE7\xF5"
         "es"},
    };
    for (const Case& c : cases) EXPECT_EQ(listenError(c.error, s, "qt"), c.text);
    // On the status line, as the server gives it.
    EXPECT_EQ(screenWarning({}, 8085, cases[0].text, std::chrono::seconds(0)),
              "Tela da cozinha: " + cases[0].text);
}

// Wildcard or empty addresses give one URL per address of this computer, or loopback when it has
// none. A specific address is used as given, and an IPv6 address goes inside brackets.
TEST(ScreenWarning, TheAddressesNamedAreOnesABrowserCanOpen) {
    struct Case {
        std::string address;
        std::vector<std::string> computer, urls;
    } cases[] = {
        {"",
         {"192.168.0.10", "10.0.0.5"},
         {"http://192.168.0.10:8085/cozinha", "http://10.0.0.5:8085/cozinha"}},
        {"0.0.0.0", {"192.168.0.10"}, {"http://192.168.0.10:8085/cozinha"}},
        {"::", {"192.168.0.10"}, {"http://192.168.0.10:8085/cozinha"}},
        {"", {}, {"http://127.0.0.1:8085/cozinha"}},
        {"127.0.0.1", {"192.168.0.10"}, {"http://127.0.0.1:8085/cozinha"}},
        {"fe80::1", {"192.168.0.10"}, {"http://[fe80::1]:8085/cozinha"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenAddresses(c.address, 8085, c.computer), c.urls) << c.address;
        for (const std::string& u : screenAddresses(c.address, 8085, c.computer))
            EXPECT_EQ(u.find('*'), std::string::npos);
    }
}

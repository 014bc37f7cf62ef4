// The kitchen screen's JSON from the screen's values: a card as the page
// reads it, a state's lists for each slot, the fields beside them, and the
// short messages.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "web/ScreenJson.h"

using namespace gustel::web;

namespace {

// Fixed "now" that every card's ages count back from, so the times are the same on each run;
// card(…, 600) is recorded at kNow - 600.
const std::time_t kNow = 1'800'000'000;

// Converts with localtime_r into the machine's local zone, the same way the expected hh:mm texts
// are made, so the tests hold in any time zone.
std::tm local(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// Zero-padded "HH:MM" of the local time; the 8-byte buffer holds the five characters and the
// terminator.
std::string hhmm(std::time_t t) {
    const std::tm m = local(t);
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", m.tm_hour, m.tm_min);
    return b;
}

// Serializes without spaces; QJsonObject keeps its keys sorted, so each expected string lists its
// keys alphabetically.
std::string compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A card of slot `slot` recorded `age` seconds before kNow, bumped `bumped`
// seconds before it (-1: open), with one item of `product`.
ScreenCard card(int32_t id, int slot, long age, long bumped = -1, std::string product = "SUCO",
                std::string quantity = "1") {
    ScreenCard c;
    c.id = id;
    c.table = "000012";
    c.waiter = "Ana";
    c.slot = slot;
    c.moment = local(kNow - age);
    // A negative `bumped` leaves the card open, with bumpedAt untouched; 0 or more marks it bumped
    // that many seconds before kNow.
    c.bumped = bumped >= 0;
    if (c.bumped) c.bumpedAt = local(kNow - bumped);
    c.items = {{quantity, "7", product, {}}};
    return c;
}

// Keeps the cards' order, so comparing these lists also checks how the state sorts its cards.
std::vector<int> ids(const QJsonArray& cards) {
    std::vector<int> out;
    for (const auto& c : cards) out.push_back(c.toObject().value("id").toInt());
    return out;
}

}  // namespace

// The card's JSON is compared as a whole string: no key may be missing, extra or differently
// typed.
TEST(ScreenJson, ACardIsTheTicketsValuesWithItsTextsAsText) {
    const std::time_t recorded = kNow - 600, ready = kNow - 60;
    ScreenCard open;
    open.id = 42;
    open.table = "000012";
    open.waiter = "Jo\xE3o";
    open.slot = 2;
    open.moment = local(recorded);
    // The texts go in as single-byte text and are expected out as UTF-8; markup such as <script>
    // and <B> is expected unchanged, not escaped.
    open.items = {{"1,5",
                   "153",
                   "P\xC3O DE A\xC7\xDA"
                   "CAR",
                   {"sem a\xE7\xFA"
                    "car",
                    "<script>alert(1)</script>"}},
                  {"2", "", "<B>SOPA</B>", {}}};
    const std::string items =
        R"("itens":[{"cod":"153","compl":["sem açúcar","<script>alert(1)</script>"],"produto":"PÃO DE AÇÚCAR",)"
        R"("qtd":"1,5"},{"cod":"","compl":[],"produto":"<B>SOPA</B>","qtd":"2"}])";
    // "criado" is the recorded moment in milliseconds, e.g. (kNow - 600) * 1000; the LL keeps the
    // product in 64 bits.
    const std::string head = "{\"criado\":" + std::to_string(recorded * 1000LL);
    const std::string tail = R"(,"garcom":"João","hora":")" + hhmm(recorded) + R"(","id":42,"imp":2,)" +
                             items + R"(,"mesa":"000012")";
    // An open card has no pronto_em or pronto_hora keys at all, and a default state gives falha
    // false.
    EXPECT_EQ(compact(cardJson(open)), head + R"(,"falha":false)" + tail + "}");

    // Bumped: when, in milliseconds and as hh:mm.
    ScreenCard bumped = open;
    bumped.bumped = true;
    bumped.bumpedAt = local(ready);
    EXPECT_EQ(compact(cardJson(bumped)), head + R"(,"falha":false)" + tail +
                                             ",\"pronto_em\":" + std::to_string(ready * 1000LL) +
                                             R"(,"pronto_hora":")" + hhmm(ready) + "\"}");

    // A paper not printed: waiting, failed or discarded.
    for (const char state : {'S', 'W', 'F', 'D'}) {
        // falha is true for every state other than 'S': 'W', 'F' and 'D' all mean the paper was
        // not printed.
        ScreenCard c = bumped;
        c.state = state;
        EXPECT_EQ(cardJson(c).value("falha").toBool(), state != 'S') << state;
    }
}

// Open cards are aged 900, 800, 700 and 600 s, so oldest first gives ids 1 to 4. Bumped card 100+n
// was bumped 100+60n s ago, so the newest bump comes first.
TEST(ScreenJson, AStateListsTheTicketsOfItsSlot) {
    // Open, oldest first; bumped, newest bump first (as read).
    const std::vector<ScreenCard> open = {card(1, 1, 900, -1, "SUCO", "2"), card(2, 2, 800, -1, "CAF\xC9"),
                                          card(3, 1, 700, -1, "SUCO", "0,5"), card(4, 1, 600, -1, "PASTEL")};
    std::vector<ScreenCard> bumped;
    // Slot 1: twelve bumps, 10 and 20 minutes after their tickets; slot 2:
    // one an hour and a half ago.
    for (int n = 0; n < 12; ++n) bumped.push_back(card(100 + n, 1, 700 + 60 * n, 100 + 60 * n));
    // Card 100 becomes the one 20-minute bump (recorded 1300 s ago, bumped 100 s ago); the other
    // eleven keep 700+60n - (100+60n) = 600 s.
    bumped[0] = card(100, 1, 1300, 100);
    // Bumped 5400 s ago, outside the last hour: it still appears in slot 2's prontos, but with
    // readyCount 0. With slot -1 it is pushed out by the ten newer bumps.
    bumped.push_back(card(200, 2, 6000, 5400));

    struct Case {
        int slot;
        std::vector<int> tickets, done;
        std::string totals;  // "tudo"
        int readyCount;
    } cases[] = {
        {-1,
         {1, 2, 3, 4},
         {100, 101, 102, 103, 104, 105, 106, 107, 108, 109},
         R"([{"produto":"SUCO","qtd":"2,5"},{"produto":"CAFÉ","qtd":"1"},{"produto":"PASTEL","qtd":"1"}])",
         12},
        {1,
         {1, 3, 4},
         {100, 101, 102, 103, 104, 105, 106, 107, 108, 109},
         R"([{"produto":"SUCO","qtd":"2,5"},{"produto":"PASTEL","qtd":"1"}])",
         12},
        {2, {2}, {200}, R"([{"produto":"CAFÉ","qtd":"1"}])", 0},
        {5, {}, {}, "[]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        // Slot -1 takes every slot; slot 5 has no cards and yields empty lists with imp still 5.
        // The prontos list stops at ten even though slot 1 has twelve bumps.
        const QJsonObject s = screenState(ScreenView{}, open, bumped, c.slot, kNow);
        EXPECT_EQ(s.value("imp").toInt(), c.slot);
        EXPECT_EQ(ids(s.value("tickets").toArray()), c.tickets);
        EXPECT_EQ(ids(s.value("prontos").toArray()), c.done);
        EXPECT_EQ(QJsonDocument(s.value("tudo").toArray()).toJson(QJsonDocument::Compact).toStdString(),
                  c.totals);
        // Totals add quantities written with a comma and keep the order in which each product
        // first appears: SUCO 2 + 0,5 = 2,5.
        EXPECT_EQ(s.value("tempos").toObject().value("n").toInt(), c.readyCount);
    }
    // Eleven bumps 10 minutes after their tickets, one 20 minutes after.
    const QJsonObject times = screenState(ScreenView{}, open, bumped, 1, kNow).value("tempos").toObject();
    // (11 × 600 + 1200) / 12 = 7800 / 12 = 650 s, compared after rounding.
    EXPECT_EQ(times.value("media_s").toDouble(), std::round((11 * 600 + 1200) / 12.0));
    EXPECT_EQ(times.value("maior_s").toDouble(), 1200);
}

// A state with no cards, to check only the fields that come from ScreenView.
TEST(ScreenJson, AStateSaysTheScreensSettingsTheDatabasesTroubleAndTheRelaysRole) {
    struct Case {
        ScreenView view;
        std::string expected;  // the state without a ticket
    } cases[] = {
        {ScreenView{},
         R"({"amarelo":5,"casa":"","computador":"","erro":null,"imp":-1,"papel":"ativo","papel_texto":null,)"
         R"("pin":false,"prontos":[],"tempos":{"maior_s":0,"media_s":0,"n":0},"tickets":[],"tipo":"estado",)"
         R"("tudo":[],"vermelho":10})"},
        {ScreenView{8, 15, true, "CAIXA-1", "conex\xE3o recusada", "Bar do Z\xE9", "em espera",
                    "Em espera (ativo: BALC\xC3O, desde 19:30)"},
         R"({"amarelo":8,"casa":"Bar do Zé","computador":"CAIXA-1","erro":"conexão recusada","imp":-1,)"
         R"j("papel":"em espera","papel_texto":"Em espera (ativo: BALCÃO, desde 19:30)","pin":true,"prontos":[],)j"
         R"("tempos":{"maior_s":0,"media_s":0,"n":0},"tickets":[],"tipo":"estado","tudo":[],"vermelho":15})"},
    };
    // The expected strings show that a default view gives amarelo 5, vermelho 10, pin false and
    // papel "ativo", with null erro and papel_texto. They also show that the positional fields map
    // in order to amarelo, vermelho, pin, computador, erro, casa, papel and papel_texto.
    for (const Case& c : cases) EXPECT_EQ(compact(screenState(c.view, {}, {}, -1, kNow)), c.expected);
}

// withTime returns serialized bytes with "agora" in milliseconds beside the message's own fields.
TEST(ScreenJson, MessagesCarryTheirTimeAndTexts) {
    EXPECT_EQ(withTime(beatJson(), 1'800'000'000'123).toStdString(),
              R"({"agora":1800000000123,"tipo":"pulso"})");
    EXPECT_EQ(compact(errorJson("m\xC3\xA9todo n\xC3\xA3o permitido")), R"({"erro":"método não permitido"})");
    EXPECT_EQ(compact(okJson()), R"({"ok":true})");
    // The time goes beside a state's fields, which stay as they were.
    QJsonObject state = screenState(ScreenView{}, {card(1, 1, 60)}, {}, 1, kNow);
    // Parsing what withTime gave back and comparing it with the state plus "agora" shows that no
    // other field was dropped or changed.
    const QJsonObject sent = QJsonDocument::fromJson(withTime(state, 5)).object();
    EXPECT_EQ(sent.value("agora").toInteger(), 5);
    state.insert("agora", 5);
    EXPECT_EQ(sent, state);
}

// Only a whole number from 0 to 5 in "imp" is taken; an empty, signed, decimal, non-numeric or
// out-of-range value, or no imp at all, gives -1. Other parameters are ignored.
TEST(ScreenJson, TheSlotIsTheOneTheAddressAsksFor) {
    const std::pair<const char*, int> cases[] = {
        {"imp=0", 0},   {"imp=5", 5},  {"imp=3&x=1", 3}, {"", -1},        {"imp=6", -1},
        {"imp=-1", -1}, {"imp=x", -1}, {"imp=", -1},     {"imp=2.0", -1}, {"outro=2", -1},
    };
    for (const auto& [query, slot] : cases)
        EXPECT_EQ(slotOf(QUrlQuery(QString::fromLatin1(query))), slot) << query;
}

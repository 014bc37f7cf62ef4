#include "relay/BillCheckText.h"

#include <map>

#include "output/TextHelpers.h"
#include "platform/Text.h"

namespace gustel {

namespace {

const std::string kEquals(37, '=');
const std::string kHyphens(37, '-');

// One line per distinct key. std::string orders by char_traits<char>, which
// compares bytes as unsigned char: digits, the space and letters in plain
// byte order, accented letters (0xC0 and up) after 'z'.
struct Group {
    std::string codigo;  // first row's code, cut to 14 (kept, never printed)
    std::string nomep;   // first row's name, cut to 30
    double valor = 0;    // first row's price
    double quant = 0;    // summed over the group's rows
};

bool isZero(const std::optional<double>& v) { return v && *v == 0; }

}  // namespace

std::string billGroupingKey(const BillItem& item, const RegionalSettings& r) {
    return text::trim(item.codigo) + " " + item.nomep + " " + RightAlignNumber("####0.00", 8, item.valor, r);
}

TicketBuffer composeBillCheckText(const BillCheckInput& in, const RegionalSettings& r) {
    const std::vector<std::string>& memo1 = in.memo1;
    const BillHeader header = in.header.value_or(BillHeader{});

    // Settings: the service and cover switches.
    std::string s, c;
    if (in.setupFileRead) {
        s = text::lineAt(memo1, 1);
        auto cover = readNumber(text::lineAt(memo1, 2), r);
        c = cover ? text::trim(formatPattern("#0.00", *cover, r)) : formatPattern("#0.00", 0, r);
    }

    TicketBuffer t;
    t.fontSize = 7;
    if (in.fontFirstLine) {
        if (auto size = readInteger(*in.fontFirstLine)) t.fontSize = *size;
    }

    // Header.
    t.add("    SIMPLES CONFERENCIA DA CONTA");
    t.add("        RELATORIO GERENCIAL");
    t.add("******* Documento nao fiscal ********");
    t.add("           Seja Bem Vindo");
    std::string centred;
    try {
        centred = centredName(in.establishmentName);
    } catch (...) {
        centred = in.establishmentName;
    }
    t.add(centred);
    t.add(kHyphens);
    t.add("Com/Mesa: " + in.table);
    t.add("Garcon....:" + in.waiterName);
    t.add("Abertura  :" + header.hora);
    t.add("Fechamento:" + r.formatDate(in.now) + "   " + r.formatTime(in.now));
    t.add(kEquals);
    t.add("DESCRICAO          QTD  VALOR  TOTAL");
    t.add(kEquals);

    // Grouping: equal keys, whole text and case included, form one group.
    std::map<std::string, Group> groups;
    for (const BillItem& item : in.items) {
        std::string key = billGroupingKey(item, r);
        auto found = groups.find(key);
        if (found != groups.end()) {
            found->second.quant += item.quant;
        } else {
            groups.emplace(std::move(key), Group{text::left(item.codigo, 14), text::left(item.nomep, 30),
                                                 item.valor, item.quant});
        }
    }

    // Item lines in ascending key order; the running total stays unrounded.
    double total = 0;
    for (const auto& [key, g] : groups) {
        double amount = g.valor * g.quant;
        t.add(ItemAmountLine(g.nomep, formatGeneral(g.quant, r), formatPattern("####0.00", g.valor, r),
                             formatPattern("####0.00", amount, r), r));
        total += amount;
    }
    if (in.pendingItems > 0) t.add("*** ITENS PENDENTES: " + std::to_string(in.pendingItems) + " ***");
    t.add(kEquals);
    t.add(LabelValueLine("Total", formatPattern("#0.00", total, r)));

    // Delivery fee: one that writes as a cent or less is ignored.
    if (header.delivery > 0.01 &&
        text::trim(formatPattern("######0.00", header.delivery, r)) != formatPattern("0.00", 0.01, r)) {
        t.add(LabelValueLine("Tx de Entrega", formatPattern("######0.00", header.delivery, r)));
        total += header.delivery;
    }

    // Switches.
    auto cNumber = readNumber(c, r);
    if (!cNumber || *cNumber == 0) c = "0";
    if (!readNumber(s, r)) s = "0";
    std::string p = in.persons;
    auto pNumber = readNumber(p, r);
    if (!pNumber || isZero(pNumber)) {
        p = "1";
        pNumber = 1;
    }

    // Service charge, on the items and the delivery fee.
    if (s != "0") {
        double rate = readNumber(text::lineAt(memo1, 1), r).value_or(0);
        double service = rate / 100 * total;
        t.add(LabelValueLine(text::lineAt(memo1, 0), formatPattern("######0.00", service, r)));
        total += service;
    }

    // Cover charge per person.
    if (c != "0") {
        double cover = readNumber(text::lineAt(memo1, 2), r).value_or(0) * *pNumber;
        t.add(LabelValueLine(text::lineAt(memo1, 22), formatPattern("######0.00", cover, r)));
        total += cover;
    }

    // Grand total.
    t.add(LabelValueLine(" ", "-------------"));
    t.add(LabelValueLine("Total", formatPattern("######0.00", total, r)));
    t.add("");
    t.add("");

    // Advance: only reduces the share per person.
    if (header.valor != 0)
        t.add(LabelValueLine("Antecipacao/Outros (-)", formatPattern("######0.00", header.valor, r)));

    t.add(LabelValueLine("Desp p/Pessoas [" + p + "]",
                         formatPattern("######0.00", (total - header.valor) / *pNumber, r)));

    // Footer.
    t.add(kHyphens);
    for (int n : {10, 11}) {
        std::string line = text::lineAt(memo1, n);
        if (!text::trim(line).empty()) t.add(line);
    }
    t.add(kHyphens);
    for (int i = 0; i < 8; ++i) t.add("");
    return t;
}

}  // namespace gustel

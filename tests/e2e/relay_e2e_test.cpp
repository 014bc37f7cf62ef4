// The built program itself, against the real server, with an install folder
// made here: the tablet simulator plays the tablets, and the tickets are
// checked in the files they go to and in both databases.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Counts.h"
#include "Programs.h"
#include "TestDatabases.h"
#include "data/Firebird.h"
#include "platform/Files.h"
#include "platform/Text.h"

using namespace gustel;
using test::binaryDir;
using test::Program;
using test::waitFor;
using test::writeLines;

using test::count;

namespace {

std::string kitchenHeader(const std::string& table, const std::string& waiter) {
    return "*******  Controle Cozinha  ********\r\n"
           "             Bar do Z\xE9\r\n"
           "-------------------------------------\r\n"
           "COMANDA/MESA.:" +
           table +
           "\r\n"
           "Garcom :" +
           waiter +
           "\r\n"
           "DATE\r\n"
           "=====================================\r\n"
           "QTD  COD  DESCRICAO   \r\n"
           "=====================================\r\n"
           "\r\n";
}

const std::string kSep = "- - - - - - - - - - - - - - - - - - -\r\n";
// Closing line and the eight feed lines of the default setting 7.
const std::string kTail = "-------------------------------------\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

std::string name35(const std::string& n) { return n + std::string(35 - n.size(), ' ') + "\r\n"; }

// The date line changes from run to run: it is checked for its shape and
// replaced by DATE.
std::string maskDate(const std::string& ticket) {
    static const std::regex date("\\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(ticket, date, "DATE");
}

}  // namespace

TEST(EndToEnd, OrdersAndBillRequestRelayedByTheRunningProgram) {
    test::TestFolder f;
    const std::string mainDb = test::createDatabase("main", f.file("VELMGUSTEL16.FDB"));
    const std::string tabletDb = test::createDatabase("tablet", f.file("VELMPALMS.FDB"));
    test::runIsql(mainDb,
                  "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');"
                  "INSERT INTO vendedor (codigo, Nome) VALUES (2, 'Bruno');"
                  "INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000012', 1, "
                  "'19:30:00', 0, 0, 0);"
                  "INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('7', 2, "
                  "'20:05:00', 0, 0, 0);");

    writeLines(f.file("VelmClientServ.ini"), {"nil", "Bar do Z\xE9"});
    writeLines(f.file("fonte.INI"), {"9"});
    std::vector<std::string> setup(23);
    setup[0] = "Servico 10%";
    setup[1] = "10";
    setup[2] = "0";
    setup[10] = "Obrigado!";
    writeLines(f.file("setup.INI"), setup);
    writeLines(f.file("ImpPalm.INI"), {"Informar Porta", "Informar Porta", "7", "7", "Monitor Cozinha",
                                       "Informar Porta", "Nao Imprimir", "N", "", "", "", "", "", "9",
                                       f.file("bill.txt"), f.file("k1.txt"), "", f.file("k3.txt"), ""});

    const std::vector<std::string> env = {"VELMORA_BARES=" + f.path(), "QT_QPA_PLATFORM=offscreen",
                                          "LC_ALL=pt_BR.UTF-8", "LANG=pt_BR.UTF-8",
                                          // its own single-instance socket, apart from any other run
                                          "XDG_RUNTIME_DIR=" + f.path()};
    const std::string sim = binaryDir() + "/tablet-sim";
    auto order = [&](const std::string& table, const std::string& waiter, const std::string& slot,
                     const std::string& code, const std::string& name, const std::string& price,
                     const std::string& quant, const std::string& text) {
        ASSERT_EQ(
            0, test::runToEnd({sim, "order", "--table", table, "--waiter", waiter, "--slot", slot, "--code",
                               code, "--name", name, "--price", price, "--quant", quant, "--text", text},
                              env));
    };
    order("000012", "1", "1", "153", "Suco de Laranja", "7.5", "2", "sem gelo");
    order("000012", "1", "1", "201", "Feijão tropeiro", "30", "1.5", "** Sem complemento **");
    order("000012", "2", "3", "88", "Pastel", "12", "1", "");
    order("000007", "2", "2", "310", "Picanha", "42.5", "1", "ao ponto");
    order("000007", "1", "0", "5", "Agua", "3", "2", "");
    order("000099", "1", "1", "9", "Sem mesa", "1", "1", "");  // no open table: stays
    ASSERT_EQ(0, test::runToEnd({sim, "bill", "--table", "000012", "--persons", "2"}, env));

    Program program(f.file("program.log"), env);
    db::Connection tablet(tabletDb, test::kUser, test::kPassword);
    tablet.connect();
    // The first cycle starts about 7 s after start; allow the first two.
    ASSERT_TRUE(waitFor([&] { return files::exists(f.file("bill.txt")); }, 40)) << program.output();
    ASSERT_TRUE(program.running());

    // The batch is ordered by table number only, so its two items come in
    // the order the tablet database returns them.
    const std::string suco = "2     153\r\n" + name35("SUCO DE LARANJA") + "sem gelo\r\n" + kSep;
    const std::string feijao = "1,5   201\r\n" + name35("FEIJ\xE3O TROPEIRO") + kSep;
    const std::string k1 = maskDate(files::readAll(f.file("k1.txt")));
    EXPECT_TRUE(k1 == kitchenHeader("000012", "Ana") + suco + feijao + kTail ||
                k1 == kitchenHeader("000012", "Ana") + feijao + suco + kTail)
        << k1;
    EXPECT_EQ(maskDate(files::readAll(f.file("k3.txt"))),
              kitchenHeader("000012", "Bruno") + "1     88\r\n" + name35("PASTEL") + kSep + kTail);

    db::Connection main(mainDb, test::kUser, test::kPassword);
    EXPECT_EQ(5, count(main, "select count(*) as n from mesa where id = idmesa"));
    EXPECT_EQ(
        1, count(main, "select count(*) as n from cozinha2 where mesa = '000007' and produto = 'Picanha'"));
    EXPECT_EQ(1, count(main, "select count(*) as n from CabMesa where mesa = '000012' and STATUS = 1"));
    // Nothing relayed is left in the tablet database; the order for a table
    // that is not open stays as the tablet wrote it.
    EXPECT_EQ(1, count(tablet, "select count(*) as n from mesa"));
    EXPECT_EQ(1, count(tablet, "select count(*) as n from mesa where mesa = '000099' and COZINHA = '9'"));

    auto bill = text::splitLines(files::readAll(f.file("bill.txt")));
    ASSERT_GT(bill.size(), 20u);
    EXPECT_EQ(bill[0], "    SIMPLES CONFERENCIA DA CONTA");
    EXPECT_EQ(bill[4], "             Bar do Z\xE9");
    EXPECT_EQ(bill[6], "Com/Mesa: 000012");
    EXPECT_EQ(bill[7], "Garcon....:Ana");
    EXPECT_EQ(bill[8], "Abertura  :19:30:00");
    // Items relayed in the same cycle are on the bill, with the 10 % service.
    const std::string all = files::readAll(f.file("bill.txt"));
    EXPECT_NE(all.find("2x7,50=15,00\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("1,5x30,00=45,00\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("1x12,00=12,00\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Total" + std::string(26, ' ') + "72,00\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Servico 10%" + std::string(21, ' ') + "7,20\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Total" + std::string(26, ' ') + "79,20\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Obrigado!\r\n"), std::string::npos) << all;

    // The log of the install folder: Windows-1252 lines with CR LF, each
    // starting with the date and time, telling what the program did.
    const std::string log = files::readAll(f.file("gustel-tablet.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    static const std::regex stamped("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\r]+");
    for (const std::string& line : text::splitLines(log)) {
        EXPECT_TRUE(line.empty() || std::regex_match(line, stamped)) << line;
    }
    const std::string folder = f.path();
    for (const std::string& expected : std::vector<std::string>{
             "Programa iniciado; pasta de instala\xE7\xE3o " + folder,
             std::string("Sem endere\xE7o de servidor de banco de dados: o banco principal \xE9 local"),
             "Banco principal aberto: " + f.file("VELMGUSTEL16.FDB"), std::string("Banco do tablet aberto: "),
             "Ticket de cozinha da mesa 000012, gar\xE7om Ana, impressora 1 enviado para \"Informar Porta: " +
                 f.file("k1.txt") + "\": 2 itens",
             "Ticket de cozinha da mesa 000012, gar\xE7om Bruno, impressora 3 enviado para \"Informar "
             "Porta: " +
                 f.file("k3.txt") + "\": 1 item",
             "Ticket de cozinha da mesa 000007, gar\xE7om Bruno, impressora 2 enviado para \"Monitor "
             "Cozinha\": "
             "1 item",
             "Conta da mesa 000012 enviada para \"Informar Porta: " + f.file("bill.txt") + "\""})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    static const std::regex cycle(
        "Ciclo: 5 itens repassados, 3 tickets de cozinha enviados, 1 conta em \\d+ ms");
    EXPECT_TRUE(std::regex_search(log, cycle)) << log;
}

// A kitchen ticket and a bill check composed with the formats the program
// takes at start: under a session without a language (LC_ALL=C.UTF-8) they
// come out byte for byte as under pt_BR.UTF-8, and so with
// regional/localidade set over a session of another locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Doubles.h"
#include "TestDatabases.h"
#include "relay/BillCheckText.h"
#include "relay/KitchenTicket.h"

using namespace gustel;

namespace {

// The two texts composed with the formats forTickets gives under LC_ALL.
std::vector<std::string> composed(const char* lcAll, const std::string& named) {
    ::setenv("LC_ALL", lcAll, 1);
    std::string note;
    const RegionalSettings r = RegionalSettings::forTickets(named, note);

    sql::OrderRow row;
    row.id = 1;
    row.cozinha = "9";
    row.mesa = "000012";
    row.imp = "1";
    row.codigo = "C1";
    row.nomep = "Chopp";
    row.valor = 7.5;
    row.quant = 1.5;
    std::vector<std::string> memo2;
    const TicketBuffer kitchen =
        composeKitchenTicket(KitchenHeader{"12", "Ana", "Bar", test::sampleTime()}, {row}, "2", memo2, r);

    BillCheckInput in;
    in.table = "12";
    in.persons = "2";
    in.header = BillHeader{"3", "19:30:00", 0, 0};
    in.waiterName = "Ana";
    in.memo1 = std::vector<std::string>(20, "");
    in.setupFileRead = true;
    in.fontFirstLine = "9";
    in.establishmentName = "Bar";
    in.now = test::sampleTime();
    in.items = {BillItem{"C1", "Chopp", 7.5, 1.5}, BillItem{"C2", "Porcao", 32.9, 1}};
    const TicketBuffer bill = composeBillCheckText(in, r);

    std::vector<std::string> out;
    for (const auto& l : kitchen.lines) out.push_back("K " + l);
    for (const auto& l : bill.lines) out.push_back("B " + l);
    return out;
}

class RegionalTickets : public ::testing::Test {
protected:
    test::TestFolder folder;  // the install folder, without settings files
    std::string saved;
    void SetUp() override {
        ::setenv("VELMORA_BARES", folder.path().c_str(), 1);
        const char* v = std::getenv("LC_ALL");
        saved = v ? v : "";
    }
    void TearDown() override { ::setenv("LC_ALL", saved.c_str(), 1); }
};

bool holds(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(RegionalTickets, ASessionWithoutALanguagePrintsAsPortuguese) {
    const std::vector<std::string> portuguese = composed("pt_BR.UTF-8", "");
    // The texts carry the formats at all: a decimal comma and the date.
    ASSERT_TRUE(holds(portuguese, "1,5")) << testing::PrintToString(portuguese);
    ASSERT_TRUE(holds(portuguese, "25/12/2010")) << testing::PrintToString(portuguese);
    EXPECT_EQ(composed("C.UTF-8", ""), portuguese);
    EXPECT_EQ(composed("POSIX", ""), portuguese);
    // Named in gustel-tablet.ini, over a session of its own.
    EXPECT_EQ(composed("C.UTF-8", "pt_BR"), portuguese);
    // The C formats, named on purpose, differ: the comparison can fail.
    EXPECT_NE(composed("pt_BR.UTF-8", "C"), portuguese);
}

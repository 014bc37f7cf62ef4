// Values of the relay cycle that need no database: the table number T that
// an open table is looked up under, and the key that finds pending batches.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <optional>
#include <string>

#include "relay/ItemCheck.h"
#include "relay/PendingOrders.h"

namespace gustel {
namespace {

TEST(RelayValues, TableNumbersAreNormalised) {
    EXPECT_EQ(normalisedTableNumber("12", RegionalSettings::fixed()), "000012");
    EXPECT_EQ(normalisedTableNumber("7,6", RegionalSettings::fixed()), "000008");
    EXPECT_EQ(normalisedTableNumber("A1", RegionalSettings::fixed()), "A1");
    EXPECT_EQ(normalisedTableNumber("1O", RegionalSettings::fixed()), "000010");
    EXPECT_EQ(normalisedTableNumber(" Terra\xE7o ", RegionalSettings::fixed()), "Terraco");
    EXPECT_EQ(normalisedTableNumber("1234567", RegionalSettings::fixed()), "1234567");
}

// The key must bring together every spelling the database's comparison
// accepts as the same value: trailing blanks (the database ignores them),
// leading blanks and letter case (folded so that the cycle never misses a
// batch the query would find).
TEST(RelayValues, PendingOrderKeyFoldsCaseAndTrims) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"000012", "000012  ", true},   {"Terra", "TERRA", true}, {"  a1", "A1", true},
        {"mesa\xE7", "MESA\xC7", true}, {"12", "012", false},     {"A1", "A2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pendingOrderKey(c.a) == pendingOrderKey(c.b), c.same) << c.a << " / " << c.b;
}

// An item checked against the main table's columns as the system tables
// describe them (the demo's mesa, and a few other column types a restaurant
// system may have), the values as the insert writes them, whatever the
// program's locale.
TEST(RelayValues, ItemsAreCheckedAgainstTheMainColumns) {
    const char* const before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    // Numbers with a decimal comma, where the system offers it.
    std::setlocale(LC_ALL, "pt_BR.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8");
    auto column = [](const char* name, int type, int scale, int length, int chars) {
        return sql::ColumnType{name, type, scale, length, chars};
    };
    MainColumns demo;
    for (const auto& c : {column("CODIGO", 37, 0, 30, 30), column("VALOR", 27, 0, 8, 0),
                          column("QUANT", 27, 0, 8, 0), column("MESA", 37, 0, 10, 10),
                          column("TEXTO", 37, 0, 39, 39), column("NOMEP", 37, 0, 24, 24),
                          column("VEND", 8, 0, 4, 0)})
        demo.emplace(c.name, c);
    MainColumns exact = demo;
    exact["VALOR"] = column("VALOR", 8, -2, 4, 0);  // NUMERIC(9,2)
    exact["QUANT"] = column("QUANT", 7, 0, 2, 0);   // SMALLINT
    exact["VEND"] = column("VEND", 10, 0, 4, 0);    // FLOAT

    auto item = [](double valor, double quant, std::string mesa = "000012", std::string codigo = "P1") {
        sql::ItemInsert i;
        i.codigo = std::move(codigo);
        i.valor = valor;
        i.quant = quant;
        i.mesa = std::move(mesa);
        i.texto = std::string(60, 'x');  // cut to 36 by the insert
        i.nomep = std::string(40, 'y');  // cut to 24
        i.vend = 3;
        return i;
    };
    struct Case {
        const char* what;
        const MainColumns* columns;
        sql::ItemInsert item;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"an everyday item", &demo, item(10.5, 2), std::nullopt},
        {"a price the server cannot read as a number", &demo, item(1e300, 1),
         "o valor 1e+300 do campo valor n\xE3o cabe no banco principal"},
        {"the longest number it reads", &demo, item(1e47, 1), std::nullopt},
        {"a quantity too long", &demo, item(1, 1e49), "o valor 1e+49 do campo quant n\xE3o cabe no banco principal"},
        {"a table number longer than its column", &demo, item(1, 1, "10000000000"),
         "o campo mesa tem 11 caracteres e o banco principal aceita at\xE9 10"},
        {"a code of its column's length", &demo, item(1, 1, "000012", std::string(30, 'C')), std::nullopt},
        {"not a finite number", &demo, item(std::numeric_limits<double>::infinity(), 1),
         "o valor do item n\xE3o \xE9 um n\xFAmero finito"},
        {"numeric(9,2) at its top", &exact, item(21474836.47, 1), std::nullopt},
        {"numeric(9,2) past it", &exact, item(21474836.48, 1),
         "o valor 2.14748e+07 do campo valor n\xE3o cabe no banco principal"},
        {"smallint rounded up past it", &exact, item(1, 32767.6),
         "o valor 32767.6 do campo quant n\xE3o cabe no banco principal"},
        {"smallint rounded down within it", &exact, item(1, 32767.4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(itemRefusal(c.item, *c.columns), c.refusal);
    }
    // Columns the table does not describe are not checked.
    EXPECT_EQ(itemRefusal(item(1e300, 1e300, std::string(50, '9')), MainColumns{}), std::nullopt);
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace gustel

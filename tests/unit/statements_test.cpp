// The statement texts the program sends, byte for byte.
#include "data/Statements.h"

#include <gtest/gtest.h>

namespace gustel {
namespace {

TEST(Statements, OrderBatchInsertAndMark) {
    const auto r = RegionalSettings::fixed();
    EXPECT_EQ(sql::orderBatch("000012", 1, "3"),
              "select * from mesa where mesa = '000012' and imp = '1' and COZINHA = '9' and vend = '3' order "
              "by mesa ");
    EXPECT_EQ(sql::orderBatch("O'Hara", 5, "12"),
              "select * from mesa where mesa = 'O''Hara' and imp = '5' and COZINHA = '9' and vend = '12' "
              "order by mesa ");
    const sql::ItemInsert item{"153", 12.5, 2, "000012", "sem gelo", "Suco de Laranja", 3};
    EXPECT_EQ(sql::itemInsert(9876, item, r),
              (std::vector<std::string>{
                  "insert into mesa (id,idmesa,codigo,valor,quant,mesa,texto,nomep,vend) values (", "'9876',",
                  "'9876',", "'153',", "'12.500',", "'2.000',", "'000012',", "'sem gelo',",
                  "'Suco de Laranja',", "'3')"}));
    const sql::ItemInsert cut{"x'y", 0, 0.5, "A1", std::string(40, 't'), std::string(30, 'n'), -2};
    const auto lines = sql::itemInsert(7, cut, r);
    EXPECT_EQ(lines.at(3), "'x''y',");
    EXPECT_EQ(lines.at(4), "'0.000',");
    EXPECT_EQ(lines.at(5), "'0.500',");
    EXPECT_EQ(lines.at(7), "'" + std::string(36, 't') + "',");
    EXPECT_EQ(lines.at(8), "'" + std::string(24, 'n') + "',");
    EXPECT_EQ(lines.at(9), "'-2')");
    EXPECT_EQ(sql::markRelayed(41, r), "update  mesa set mesa = 'EXCLUIR' where id = '41'");
}

TEST(Statements, MonitorRowBillChecksAndFlags) {
    sql::MonitorInsert row{"41", "25/12/2010 13:45:10", "000012", "3", std::string(30, 'n'), 1.5, "sem gelo"};
    EXPECT_EQ(sql::monitorInsert(row),
              (std::vector<std::string>{
                  "Insert Into cozinha2 (id,idmesa,hora,mesa,garcom,caixa,produto,quant,compl) values(",
                  "GEN_ID(COZINHA2,1),", "'41',", "'25/12/2010 13:45:10',", "'000012',", "'3',", "'0',",
                  "'" + std::string(28, 'n') + "',", "'1.500',", "'sem gelo')"}));
    const auto r = RegionalSettings::fixed();
    EXPECT_EQ(sql::removeTabletRow(17, r), "delete from mesa where id = '17'");
    EXPECT_EQ(sql::openTable("O'Hara"), "select * from Cabmesa where mesa = 'O''Hara'");
    EXPECT_EQ(sql::tableItems("12"), "select * from mesa where mesa = '12'");
    EXPECT_EQ(sql::waiter("3"), "select * from vendedor where codigo = '3'");
    EXPECT_EQ(sql::markTableBilled("12"), "Update CabMesa set STATUS = '1' where mesa = '12'");
    EXPECT_EQ(sql::insertFlag("FECHAR", "S"), "insert into FECHAR (FECHAR) values ('S')");
    EXPECT_EQ(sql::updateFlag("PROMOCAO", "N"), "update PROMOCAO set PROMOCAO = 'N' ROWS 1");
    EXPECT_EQ(sql::tableColumns("CONFIG"),
              "select * from rdb$relation_fields  where RDB$RELATION_FIELDS.rdb$relation_name = 'CONFIG'");
}

}  // namespace
}  // namespace gustel
